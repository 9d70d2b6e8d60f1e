#pragma once

#include "DisclosureTriangleLAF.h"
#include "PresetFolderTreeItem.h"

/** The preset manager's folder tree over a target's library: the library roots at the top, each
    folder's sub-folders below it, as a listing made off the message thread found them. A new
    listing rebuilds the items and restores what was open and selected, at any depth. Message
    thread. */
class PresetFolderTree : public juce::TreeView
{
public:
    explicit PresetFolderTree (PresetManagerView& view);
    ~PresetFolderTree() override;

    /** Selects the folder's item (opening its parents), or nothing when it has none. */
    void selectFolder (const vesk::LibraryFile::Ptr& folder);
    /** Rebuilds every item from the listing, keeping open folders, the selection and the scroll
        position. */
    void showListing (std::shared_ptr<const PresetLibraryListing::Folder> listing);
    /** Whether a refresh is restoring the selection. */
    bool isRestoring() const noexcept { return restoring; }

    /** The hidden item of the library's super root. */
    PresetFolderTreeItem* getRootFolderItem() const noexcept { return rootItem.get(); }
    /** The tree's look. */
    DisclosureTriangleLAF& getTriangleLook() noexcept { return *triangleLook; }

private:
    void makeRootItem (std::shared_ptr<const PresetLibraryListing::Folder> listing);

    std::unique_ptr<PresetFolderTreeItem> rootItem;
    std::unique_ptr<juce::XmlElement> savedState;
    vesk::LibraryFile::Ptr rootFolder;
    PresetManagerView& view;
    std::unique_ptr<DisclosureTriangleLAF> triangleLook;
    bool restoring = false;

    JUCE_DECLARE_NON_COPYABLE (PresetFolderTree)
};
