#pragma once

#include <vesk_plugin/presets/LibraryFile.h>

namespace vesk
{
/** Carries a library root to its super root, with what is asked of it. Looks at no disk: the
    folders a root asks for are made by whoever owns the roots, off the threads a user waits on. */
class LibraryRootLocation : public juce::SingleThreadedReferenceCountedObject
{
public:
    /** The root's folder is to be made when missing. */
    static constexpr int createFolderStructureFlag = 0x10;

    /** Keeps the entry and flags. */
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
