#pragma once

#include <juce_core/juce_core.h>

#include <platform/FolderHandle.h>

namespace corpusmaker
{
/**
    One build's own staging folder beside the root of all libraries, where its library is built
    before it replaces root/NAME whole. The folder is locked for as long as this object lives, so
    that builds running at the same time (also in other processes) never share or delete each
    other's work, and a later build can tell the leftovers of a killed or crashed one and clean
    them. Linux only: flock and renameat2.

    Everything inside the staging root is deleted by cleaners, so only a folder of the builder's
    own is ever used as one: a symbolic link (or a file) in its place is never listed, entered,
    written or deleted through, and the builds stage in the next place instead (".NAME (building
    2)", and so on). Nothing below the staging root is followed if it is a link.
*/
class LibraryStaging
{
public:
    LibraryStaging() = default;

    /** Removes the staging folder and its lock, unless published or already released. */
    ~LibraryStaging();

    /** The folder all builds stage in: a hidden sibling of the root (the plug-in lists every folder inside the root). */
    static juce::File stagingRootFor (const juce::File& librariesRoot);

    /** The places a staging root may take, in the order builds try them: stagingRootFor's first. */
    static juce::Array<juce::File> stagingPlacesFor (const juce::File& librariesRoot);

    /**
        Cleans what builds that no longer run left in the staging root: a library that a crash left
        set aside during its replacement goes back into the root when no library of its name is
        there, everything else goes. Staging folders of running builds are not touched.
    */
    static void cleanLeftovers (const juce::File& librariesRoot);

    /** Creates and locks this build's staging folder; false when the staging root cannot be written
        or every place for one is taken by something other than a folder (see getError). */
    bool create (const juce::File& librariesRoot);

    /** This build's staging folder: the root its library is built in. Empty before create. */
    const juce::File& getFolder() const noexcept { return folder; }

    /** True between a successful create and release. */
    bool isActive() const noexcept { return lockFd >= 0; }

    /**
        Moves the library folder name from the staging folder to root/name. An older library of that
        name is exchanged in one step where the file system can (so the root never lacks it),
        else set aside first and put back if the move fails; it is deleted afterwards.
    */
    bool publish (const juce::String& name);

    /** Deletes the staging folder, its lock and (when empty) the staging root. */
    void release();

    /** What made create or publish fail; diskFull tells a full disk apart. */
    const juce::String& getError() const noexcept { return error; }
    bool wasDiskFull() const noexcept { return diskFull; }

    /** True when create failed because links or files stand in every place for a staging root (getError names them). */
    bool wasPlaceTaken() const noexcept { return placeTaken; }

private:
    bool fail (int code, const juce::String& what);

    juce::File root;
    juce::File folder;
    sonaplex::platform::FolderHandle parentFolder; // the root's parent, where the staging root is
    sonaplex::platform::FolderHandle stagingFolder;
    sonaplex::platform::FolderHandle buildFolder;
    juce::String stagingName;
    juce::String buildName;
    juce::String lockName;
    int lockFd = -1;
    juce::String error;
    bool diskFull = false;
    bool placeTaken = false;

    LibraryStaging (const LibraryStaging&) = delete;
    LibraryStaging& operator= (const LibraryStaging&) = delete;
};
} // namespace corpusmaker
