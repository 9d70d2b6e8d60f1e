#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** One entry of a preset library: a folder or file on disk, or a synthetic folder. Entries never
    change after construction; derived entries are new objects, so isSameEntry is the only test
    of identity. Reference counted without atomics: message thread (or the building thread). */
class LibraryFile : public juce::SingleThreadedReferenceCountedObject
{
public:
    /** A counted handle on an entry. */
    using Ptr = juce::ReferenceCountedObjectPtr<LibraryFile>;

    /** A list of entries. */
    using List = juce::ReferenceCountedArray<LibraryFile>;

    /** An entry reached from parent (may be null). */
    explicit LibraryFile (Ptr parent = nullptr);

    ~LibraryFile() override;

    /** Whether the entry is a folder. */
    virtual bool isFolder() const = 0;
    /** Whether the entry refuses changes. */
    virtual bool isReadOnly() const = 0;
    /** Whether the entry is a library root, which may not be moved or deleted. */
    virtual bool isTopLevel() const = 0;
    /** The stored name (for a file, with its extension). */
    virtual juce::String getName() const = 0;
    /** The name to show; the base returns getName. */
    virtual juce::String getDisplayName() const;
    /** A new entry for the same place, shown under the given name. */
    virtual Ptr withDisplayName (const juce::String& name) const = 0;
    /** Creates this entry as a new folder. */
    virtual juce::Result createFolder() = 0;
    /** Whether the entry exists. */
    virtual bool exists() const = 0;
    /** Whether this entry is other or was reached from it through listings and getChild. */
    virtual bool isWithin (const Ptr& other) const;
    /** Appends the child folders to result, then sorts the whole list by name. */
    virtual void getChildFolders (List& result) const = 0;
    /** Appends the child files with the extension (no dot) to result, then sorts the whole list. */
    virtual void getChildFiles (List& result, const juce::String& extension) const = 0;
    /** As getChildFiles, at any depth (symbolic-link loops are visited once, depth is capped);
        each file's parent is an entry for the folder that holds it. */
    virtual void getChildFilesRecursive (List& result, const juce::String& extension) const = 0;
    /** The entry of that name inside this one (need not exist); null for a name that would leave
        the library (separators, "..", a leading dot, control characters, an absolute name). */
    virtual Ptr getChild (const juce::String& name) const = 0;
    /** Reads the content as UTF-8 text into text. */
    virtual juce::Result read (juce::String& text) const = 0;
    /** Replaces the content with text (UTF-8, no byte-order mark). */
    virtual juce::Result write (const juce::String& text) = 0;
    /** Writes text (as write) as a new file: refused with nameTakenRefusal when anything stands
        at the entry's place by then, whatever the disk showed before. */
    virtual juce::Result writeNew (const juce::String& text) = 0;
    /** The entry this one was reached from, or null. */
    virtual Ptr getParent() const;
    /** Moves this entry to the place the destination stands for; never replaces an existing entry,
        one that came there since it was looked at neither (nameTakenRefusal). */
    virtual juce::Result moveTo (Ptr destination) = 0;
    /** Copies this file's text to the place the destination stands for with writeNew, which
        replaces nothing and decides where text may go. Folders are not copied. */
    virtual juce::Result copyTo (Ptr destination) const;
    /** Moves the entry to the trash. */
    virtual juce::Result erase() = 0;
    /** Creates the folder, with missing parents, when it does not exist. */
    virtual juce::Result createFolderStructure() = 0;
    /** Where the entry is, for display and diagnostics. */
    virtual juce::String getLocation() const = 0;
    /** A new entry with the extension (no dot) appended, unless the name already ends with it. */
    virtual Ptr withExtension (const juce::String& extension) const = 0;
    /** Whether other stands for the same place. */
    virtual bool isSameEntry (const Ptr& other) const = 0;

    /** Why a move, copy or new file is refused where an entry stands. */
    static constexpr const char* nameTakenRefusal = "A file or folder with this name already exists";

protected:
    Ptr parent;

private:
    JUCE_DECLARE_NON_COPYABLE (LibraryFile)
};

/** The order of listings: names compared ignoring case, code point by code point; -1, 0 or 1. */
int compareLibraryFileNames (const LibraryFile::Ptr& a, const LibraryFile::Ptr& b);

/** Sorts a list of entries with compareLibraryFileNames. */
void sortLibraryFiles (LibraryFile::List& list);

/** How deep listings, stepping and menus walk below a library root. */
inline constexpr int kMaxLibraryDepth = 32;

/** The number of parents above an entry. */
int getLibraryDepth (const LibraryFile::Ptr& entry);
} // namespace vesk
