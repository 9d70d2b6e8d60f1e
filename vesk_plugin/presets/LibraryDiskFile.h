#pragma once

#include <vesk_plugin/presets/LibraryFile.h>

namespace vesk
{
/** A library entry for a file or folder on disk. Every answer asks the file system afresh.
    Permissions are checked from the file's mode bits, also for root, so a folder without write
    permission is read-only for everyone. Message thread. */
class LibraryDiskFile : public LibraryFile
{
public:
    /** A listed or derived entry: no display name, not top level. */
    LibraryDiskFile (const juce::File& file, Ptr parent);

    /** A root (or a renamed view of one). */
    LibraryDiskFile (const juce::File& file, const juce::String& displayName, Ptr parent, bool topLevel);

    bool isFolder() const override;
    bool isReadOnly() const override;
    bool isTopLevel() const override { return topLevel; }
    juce::String getName() const override;
    juce::String getDisplayName() const override;
    Ptr withDisplayName (const juce::String& name) const override;
    juce::Result createFolder() override;
    bool exists() const override;
    void getChildFolders (List& result) const override;
    void getChildFiles (List& result, const juce::String& extension) const override;
    void getChildFilesRecursive (List& result, const juce::String& extension) const override;
    Ptr getChild (const juce::String& name) const override;
    juce::Result read (juce::String& text) const override;
    juce::Result write (const juce::String& text) override;
    juce::Result writeNew (const juce::String& text) override;
    juce::Result moveTo (Ptr destination) override;
    juce::Result erase() override;
    juce::Result createFolderStructure() override;
    juce::String getLocation() const override;
    Ptr withExtension (const juce::String& extension) const override;
    bool isSameEntry (const Ptr& other) const override;

    /** The file or folder. */
    const juce::File& getFile() const noexcept { return file; }

    /** Whether the file, with links resolved, lies inside the top-level entry it was reached from
        (true when there is no such entry). */
    bool isInsideItsRoot() const;

    /** Why moveTo and erase refuse an entry that, with links resolved, lies outside its root. */
    static constexpr const char* outsideRootRefusal = "This entry lies outside the preset library (through a link) and is left where it is.";

    /** Why moveTo refuses an entry no longer where it was listed. */
    static constexpr const char* goneRefusal = "The entry is no longer where it was: it was moved, renamed or deleted meanwhile.";

    /** The largest file read accepts. */
    static constexpr juce::int64 maxReadBytes = 64 * 1024 * 1024;

private:
    juce::Result writeText (const juce::String& text, bool asNew);

    juce::File file;
    juce::String displayName;
    bool topLevel = false;
};

/** What identifies an entry's place: a disk entry's path with links resolved, else its location. */
juce::String getEntryIdentity (const LibraryFile::Ptr& entry);
} // namespace vesk
