#pragma once

#include "PresetFileOperations.h"
#include "PresetLibraryListing.h"

#include <memory>

/** One folder of the preset manager's tree: its name, its sub-folders (as the library's last
    listing found them; the disk is not asked), the context menu on a right click, and drops:
    entries dragged inside the editor are moved into it, preset files dragged in from the file
    manager are copied into it. Selecting it shows its presets. Message thread. */
class PresetFolderTreeItem : public juce::TreeViewItem,
                             public PresetFileOperations
{
public:
    /** The description of what rows and items drag. */
    static const juce::String dragDescription;

    /** An item of the folder with no listing: it shows no sub-folders. */
    PresetFolderTreeItem (vesk::LibraryFile::Ptr folder, PresetManagerView& view);
    /** An item of a listed folder; the listing is shared by the tree's items. */
    PresetFolderTreeItem (vesk::LibraryFile::Ptr folder, PresetManagerView& view, std::shared_ptr<const PresetLibraryListing::Folder> listing, const PresetLibraryListing::Folder* node);
    ~PresetFolderTreeItem() override;

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemClicked (const juce::MouseEvent&) override;
    void itemSelectionChanged (bool isNowSelected) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int insertIndex) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;

    /** The folder drops go into: the entry when it is a folder, else its parent; may be null. */
    vesk::LibraryFile::Ptr getTargetFolder() const;

    /** Selects the item of the folder, opening the items on the way; false when there is none. */
    bool selectIfMatches (const vesk::LibraryFile::Ptr& folder);

private:
    bool acceptsDrops() const;

    std::shared_ptr<const PresetLibraryListing::Folder> listing;
    const PresetLibraryListing::Folder* node = nullptr;
    const juce::Colour selectionColour{0xff9caab9};
};
