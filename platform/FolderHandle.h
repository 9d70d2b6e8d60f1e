#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <sys/types.h>

namespace sonaplex::platform
{
/**
    An open folder whose entries are listed, made, renamed and deleted by name, never through a
    symbolic link: a link among its entries is an entry like any other, removed or moved as itself.
    The folder stays the one opened whatever is renamed or linked in its place meanwhile. Names
    are single entries: one with a "/", or "." or "..", is refused (EINVAL). Any thread; one
    handle is not shared between threads.
*/
class FolderHandle
{
public:
    /** What stands at a name, its link not followed. */
    enum class Kind
    {
        missing,
        folder,
        link,
        file,
        other // a pipe, a socket, a device
    };

    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle (FolderHandle&& other) noexcept;
    FolderHandle& operator= (FolderHandle&& other) noexcept;

    /** Opens folder as it is reached: links on its way are followed, being the caller's choice of place. */
    static FolderHandle open (const juce::File& folder);

    /** Opens the folder name inside this one; a link there is not followed and fails (ENOTDIR, as a file does). */
    FolderHandle openChild (const juce::String& name) const;

    bool isOpen() const noexcept { return descriptor >= 0; }

    /** The descriptor, for the *at calls of the system; -1 when not open. */
    int getDescriptor() const noexcept { return descriptor; }

    /** Why opening failed (an errno value); 0 when open. */
    int getError() const noexcept { return error; }

    /** What stands at name. */
    Kind kindOf (const juce::String& name) const;

    /** The names of the entries, "." and ".." left out. */
    juce::StringArray list() const;

    /** Creates the folder name; 0 or an errno value (EEXIST when anything, a link too, stands there). */
    int makeFolder (const juce::String& name, mode_t mode = 0755) const;

    /** openat with O_NOFOLLOW: a link at name fails with ELOOP. A descriptor, or -1 with errno set. */
    int openFile (const juce::String& name, int flags, mode_t mode = 0644) const;

    /** Removes name when it is no folder (a link itself, never what it leads to); 0 or an errno value. */
    int removeFile (const juce::String& name) const;

    /** Removes the folder name when it is empty; 0 or an errno value. */
    int removeEmptyFolder (const juce::String& name) const;

    /**
        Deletes name and, for a folder, everything below it. Links are removed, never followed, and
        nothing on another file system mounted below is entered. True when name is gone.
    */
    bool removeTree (const juce::String& name) const;

    /** renameat2 of name here to destinationName in destination (flags: RENAME_NOREPLACE,
        RENAME_EXCHANGE or 0); 0 or an errno value. Neither name is followed if it is a link. */
    int rename (const juce::String& name, const FolderHandle& destination, const juce::String& destinationName, unsigned int flags = 0) const;

    /** Moves name here to destinationName in destination only where nothing stands (a link
        neither): 0, EEXIST when anything does, or another errno value. renameat2's
        RENAME_NOREPLACE; where the file system lacks it, a file (or link) gets its new name with
        link before the old one goes, and a folder is renamed over an empty folder made for it
        (all rename can replace, so an entry that holds anything is never replaced). */
    int moveWithoutReplacing (const juce::String& name, const FolderHandle& destination, const juce::String& destinationName) const;

    /** Makes the file name here with what fill writes into a fresh hidden file of this folder
        (given its descriptor; false when it failed), synced, which then takes the name as
        moveWithoutReplacing does: no reader meets half of it, and nothing standing there is
        replaced. 0, EEXIST when anything stands there, or another errno value. */
    int makeFileWithoutReplacing (const juce::String& name, const std::function<bool (int)>& fill, mode_t mode = 0644) const;

    /** Replaces the file name here (what stands there, a link itself, never what it leads to) with
        what fill writes into a fresh hidden file of this folder, synced, then renamed over it: a
        reader meets the old version or the new one, whole, and a failure at any step (a full or
        read-only disk, one failing) leaves the old one and removes the hidden file. 0 or an errno
        value. */
    int replaceFile (const juce::String& name, const std::function<bool (int)>& fill, mode_t mode = 0644) const;

private:
    explicit FolderHandle (int openedDescriptor, int openError) noexcept;

    int descriptor = -1;
    int error = 0;

    FolderHandle (const FolderHandle&) = delete;
    FolderHandle& operator= (const FolderHandle&) = delete;
};
} // namespace sonaplex::platform
