#pragma once

#include <vesk_plugin/presets/LibraryFile.h>

namespace vesk
{
/** Carries a library root to its super root; creates the root's folders when asked. */
class LibraryRootLocation : public juce::SingleThreadedReferenceCountedObject
{
public:
    /** Create the root's folder structure at once. */
    static constexpr int createFolderStructureFlag = 0x10;

    /** Keeps the entry and flags; with createFolderStructureFlag creates the folder (result ignored). */
    LibraryRootLocation (LibraryFile::Ptr file, int flags);

    ~LibraryRootLocation() override;

    /** The root entry. */
    LibraryFile::Ptr getFile() const { return file; }

    /** The flags given. */
    int getFlags() const noexcept { return flags; }

private:
    LibraryFile::Ptr file;
    int flags = 0;
};
} // namespace vesk
