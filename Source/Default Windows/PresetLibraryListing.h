#pragma once

#include <vesk_plugin/presets/LibraryEntryAddress.h>
#include <vesk_plugin/presets/LibraryFile.h>

#include <memory>
#include <vector>

/** What the preset manager shows of a library, listed on the disk looks' thread in plain values:
    the folder tree below the library roots, and the presets below one folder at any depth. The
    message thread turns it into entries (vesk::LibraryListedFile) that answer from the listing,
    so drawing, menus and drops never ask the disk. */
struct PresetLibraryListing
{
    /** One folder and the folders inside it. */
    struct Folder
    {
        juce::File file;
        juce::String displayName;
        bool isTopLevel = false;
        bool isReadOnly = false;
        std::vector<Folder> folders;
    };

    /** One preset below the listed folder: the folders between (outermost first) and the file. */
    struct Preset
    {
        std::vector<std::pair<juce::File, bool>> folders;
        juce::File file;
        bool isReadOnly = false;
    };

    /** The library roots, each with its folders (the super root's place: no file). */
    Folder tree;
    /** The folder whose presets were listed. */
    vesk::LibraryEntryAddress listedFolder;
    /** Its presets, sorted as the library sorts them. */
    std::vector<Preset> presets;

    /** Lists the folder tree of the roots (each a root's file and shown name); disk looks'
        thread. */
    static Folder listTree (const std::vector<std::pair<juce::File, juce::String>>& roots);

    /** Lists the presets with the extension below the folder at any depth; disk looks' thread. */
    static std::vector<Preset> listPresets (const vesk::LibraryEntryAddress& folder, const juce::String& fileKind);

    /** Entries for the presets below folder, each below an entry of its own folder. Message thread. */
    static vesk::LibraryFile::List makePresetEntries (const std::vector<Preset>& presets, const vesk::LibraryFile::Ptr& folder);

    /** The entry of a listed folder below parent. Message thread. */
    static vesk::LibraryFile::Ptr makeFolderEntry (const Folder& folder, const vesk::LibraryFile::Ptr& parent);

    /** The roots of a target's super root, as listTree takes them. Memory only. */
    static std::vector<std::pair<juce::File, juce::String>> rootsOf (const vesk::LibraryFile::Ptr& superRoot);
};
