/*
 * Copies what the library holds on disk into plain structs, and turns those structs back into
 * entries. rootsOf comes first and reduces a super root to pairs of file and name. listTree and
 * listPresets then walk disk entries and record paths and read-only flags, and makeFolderEntry and
 * makePresetEntries build listed entries from these records.
 */
#include "PresetLibraryListing.h"

#include <vesk_plugin/presets/LibraryDiskFile.h>
#include <vesk_plugin/presets/LibraryListedFile.h>

#include <map>

namespace
{
// Fills out with the sub-folders of entry, depth first. The list above holds the identities on the
// current path only, from the root down to the parent, not those of every folder seen.
void listFolders (const vesk::LibraryFile::Ptr& entry, int depth, juce::StringArray& above, PresetLibraryListing::Folder& out)
{
    // A symbolic link back up the tree is shown, but not entered again.
    const auto identity = vesk::getEntryIdentity (entry);

    // Roots start at depth 0, so folders at exactly kMaxLibraryDepth are still read, while those
    // one level deeper are listed with no sub-folders.
    if (depth > vesk::kMaxLibraryDepth || above.contains (identity))
        return;

    above.add (identity);
    vesk::LibraryFile::List folders;
    entry->getChildFolders (folders);

    for (auto* sub : folders)
    {
        PresetLibraryListing::Folder listed;
        listed.file = dynamic_cast<const vesk::LibraryDiskFile&> (*sub).getFile();
        listed.isReadOnly = sub->isReadOnly();
        listFolders (sub, depth + 1, above, listed);
        out.folders.push_back (std::move (listed));
    }

    // Taken off again on the way out, so that the same folder reached along a sibling path is
    // still entered.
    above.removeString (identity);
}
} // namespace

PresetLibraryListing::Folder PresetLibraryListing::listTree (const std::vector<std::pair<juce::File, juce::String>>& roots)
{
    Folder tree;

    for (const auto& [file, displayName] : roots)
    {
        Folder root;
        root.file = file;
        root.displayName = displayName;
        root.isTopLevel = true;
        const vesk::LibraryFile::Ptr entry (new vesk::LibraryDiskFile (file, displayName, nullptr, true));
        root.isReadOnly = entry->isReadOnly();
        // A fresh path for each root, so a folder reachable from two roots is listed below both.
        juce::StringArray above;
        listFolders (entry, 0, above, root);
        tree.folders.push_back (std::move (root));
    }

    return tree;
}

std::vector<PresetLibraryListing::Preset> PresetLibraryListing::listPresets (const vesk::LibraryEntryAddress& folder, const juce::String& fileKind)
{
    std::vector<Preset> presets;
    const auto entry = folder.makeEntry();

    if (entry == nullptr)
        return presets;

    vesk::LibraryFile::List files;
    entry->getChildFilesRecursive (files, fileKind);
    std::map<juce::String, bool> readOnlyFolders;

    for (auto* file : files)
    {
        Preset preset;
        preset.file = dynamic_cast<const vesk::LibraryDiskFile&> (*file).getFile();
        preset.isReadOnly = file->isReadOnly();

        // Climbs from the preset to the listed folder, inserting at the front so the outermost
        // folder ends up first. For a preset in a/b below the listed folder, b goes in, then a
        // before it, giving {a, b}; a preset directly in the listed folder gets no folders.
        for (auto p = file->getParent(); p != nullptr && p.get() != entry.get(); p = p->getParent())
        {
            const auto folderFile = dynamic_cast<const vesk::LibraryDiskFile&> (*p).getFile();
            const auto key = folderFile.getFullPathName();

            // Presets often share folders, so each path is asked for its read-only state once and
            // the answer reused.
            if (readOnlyFolders.find (key) == readOnlyFolders.end())
                readOnlyFolders[key] = p->isReadOnly();

            preset.folders.insert (preset.folders.begin(), {folderFile, readOnlyFolders[key]});
        }

        presets.push_back (std::move (preset));
    }

    return presets;
}

vesk::LibraryFile::List PresetLibraryListing::makePresetEntries (const std::vector<Preset>& presets, const vesk::LibraryFile::Ptr& folder)
{
    vesk::LibraryFile::List entries;
    // Presets of one folder share its entry, as a listing's do.
    std::map<juce::String, vesk::LibraryFile::Ptr> folderEntries;

    for (const auto& preset : presets)
    {
        // Moves down one level per step, ending at the preset's own folder, or staying at the
        // given folder when none lie between.
        auto parent = folder;

        for (const auto& [file, isReadOnly] : preset.folders)
        {
            // The key joins the path with the parent entry's address, so a path met below two
            // different parents gets an entry under each.
            auto& known = folderEntries[file.getFullPathName() + "\n" + juce::String::toHexString ((juce::pointer_sized_int) parent.get())];

            if (known == nullptr)
                known = new vesk::LibraryListedFile (file, parent, {true, isReadOnly});

            parent = known;
        }

        entries.add (new vesk::LibraryListedFile (preset.file, parent, {false, preset.isReadOnly}));
    }

    return entries;
}

vesk::LibraryFile::Ptr PresetLibraryListing::makeFolderEntry (const Folder& folder, const vesk::LibraryFile::Ptr& parent)
{
    // listTree fills in a shown name for roots only, so only they pass one on.
    if (folder.isTopLevel)
        return new vesk::LibraryListedFile (folder.file, folder.displayName, parent, true, {true, folder.isReadOnly});

    return new vesk::LibraryListedFile (folder.file, parent, {true, folder.isReadOnly});
}

std::vector<std::pair<juce::File, juce::String>> PresetLibraryListing::rootsOf (const vesk::LibraryFile::Ptr& superRoot)
{
    std::vector<std::pair<juce::File, juce::String>> roots;
    vesk::LibraryFile::List entries;

    if (superRoot != nullptr)
        superRoot->getChildFolders (entries);

    for (auto* root : entries)
        if (const auto* disk = dynamic_cast<const vesk::LibraryDiskFile*> (root))
            roots.emplace_back (disk->getFile(), root->getDisplayName());

    return roots;
}
