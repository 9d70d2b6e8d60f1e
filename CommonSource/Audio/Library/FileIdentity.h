#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <string>
#include <vector>

namespace sonaplex::audio
{
/**
    Whether a file is still the one a read saw: the file by its device, inode, size and times,
    and the folders it was reached through. Never opens a file. Loader threads.
*/
namespace FileIdentity
{
    /**
        The regular file at path as its content stands: its device and inode, size and
        modification time. A file replaced in one step (a library rebuilt in its place) or written
        to gives another; a chmod does not. Empty when there is no regular file there. Never opens
        the file.
    */
    std::string identityOf (const juce::String& path);

    /**
        identityOf with the change time too: another after anything done to the file, a chmod as
        well as a write whose modification time was put back (which a digest kept for the file
        must not outlive). Empty when there is no regular file there. Never opens the file.
    */
    std::string strictIdentityOf (const juce::String& path);

    /** What is at path as a stamp tells it: a regular file by its content (as identityOf), "-"
        for nothing, or the kind of what else is there (another thing there is another library). */
    std::string stateOf (const juce::String& path);

    /** One folder a file is reached through, as it stood when looked at. */
    struct FolderState
    {
        dev_t device = 0;
        ino_t inode = 0;
        mode_t mode = 0;
        uid_t owner = 0;
        gid_t group = 0;
        nlink_t links = 0;
        std::string modified, changed;
    };

    /** The folders a file is reached through, from a library's folder down to the file's own. */
    struct FolderChain
    {
        std::vector<FolderState> folders;

        /** Whether it was looked at: the file lay inside the folder, all of them folders. */
        bool isKnown() const noexcept { return !folders.empty(); }

        /**
            Whether a file reached through these folders then is reached the same way now (now
            also known): the same folders, none renamed away and back since. A rename moves only a
            folder's change time; a file added in it moves its modification time too, and a chmod
            its mode, so neither counts.
        */
        bool isSameWayAs (const FolderChain& now) const;
    };

    /**
        The folders path runs through from folder down, as they are now. A folder renamed away and
        back (a library swapped out and in again) is told by its change time, so this tells a file
        reached through it again from the one reached before, which identityOf alone cannot.
        Unknown when path does not lie inside folder or one of them is no folder.
    */
    FolderChain foldersOf (const juce::String& path, const juce::File& folder);
} // namespace FileIdentity
} // namespace sonaplex::audio
