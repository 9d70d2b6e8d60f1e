/*
 * Shows one library folder as a tree item and builds its children on demand from a shared listing.
 * Opening an item creates a sub-item for each listed sub-folder, which holds the same listing and
 * a pointer to its own node in it. Selecting an item passes its folder to the view, and a folder
 * chosen elsewhere is found again through selectIfMatches. Both kinds of drop, files from outside
 * and entries dragged within the editor, end in a PresetMoveCopyOperation aimed at
 * getTargetFolder.
 */
#include "PresetFolderTreeItem.h"

#include "PresetFolderTree.h"
#include "PresetManagerListView.h"
#include "PresetMoveCopyOperation.h"

const juce::String PresetFolderTreeItem::dragDescription ("FileItem");

PresetFolderTreeItem::PresetFolderTreeItem (vesk::LibraryFile::Ptr folder, PresetManagerView& owner)
    : PresetFileOperations (std::move (folder), owner)
{
}

// The node must lie inside the tree that the listing owns: the shared pointer keeps that tree
// alive for as long as the raw pointer is used.
PresetFolderTreeItem::PresetFolderTreeItem (vesk::LibraryFile::Ptr folder, PresetManagerView& owner, std::shared_ptr<const PresetLibraryListing::Folder> tree, const PresetLibraryListing::Folder* listed)
    : PresetFileOperations (std::move (folder), owner)
    , listing (std::move (tree))
    , node (listed)
{
}

PresetFolderTreeItem::~PresetFolderTreeItem() = default;

bool PresetFolderTreeItem::mightContainSubItems()
{
    // The tree asks on every paint: answered from the listing, never from the disk.
    return node != nullptr && !node->folders.empty();
}

// JUCE matches saved openness by this name, so it has to differ between siblings and stay the same
// after a rebuild.
juce::String PresetFolderTreeItem::getUniqueName() const
{
    const auto location = file->getLocation();
    return location.isNotEmpty() ? location : file->getName();
}

void PresetFolderTreeItem::itemOpennessChanged (bool isNowOpen)
{
    if (!isNowOpen)
        return;

    // Cleared first, so that opening the item again does not add the same folders twice.
    clearSubItems();

    if (node == nullptr)
        return;

    // The tree item takes ownership of each new sub-item. The address of sub stays valid because
    // the listing is constant and shared with the child.
    for (const auto& sub : node->folders)
        addSubItem (new PresetFolderTreeItem (PresetLibraryListing::makeFolderEntry (sub, file), view, listing, &sub));
}

int PresetFolderTreeItem::getItemHeight() const
{
    // A row height of 18 gives 25: 1.4 times 18 is 25.2, and the cast drops the fraction.
    return (int) (1.4f * view.getRowHeight());
}

void PresetFolderTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    if (isSelected())
    {
        g.setColour (selectionColour.withAlpha (0.5f));
        g.fillRect (0, 0, width, height);
    }

    g.setColour (juce::Colours::white);
    g.setFont (16.0f);
    g.drawText (file->getDisplayName(), 5, 0, width, height, juce::Justification::centredLeft, false);
}

void PresetFolderTreeItem::itemClicked (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showContextMenu();
}

void PresetFolderTreeItem::itemSelectionChanged (bool isNowSelected)
{
    if (isNowSelected)
        view.setFolder (file);
}

juce::var PresetFolderTreeItem::getDragSourceDescription()
{
    return dragDescription;
}

vesk::LibraryFile::Ptr PresetFolderTreeItem::getTargetFolder() const
{
    return file->isFolder() ? file : file->getParent();
}

bool PresetFolderTreeItem::acceptsDrops() const
{
    const auto folder = getTargetFolder();
    return folder != nullptr && folder->exists() && !folder->isReadOnly();
}

bool PresetFolderTreeItem::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.isEmpty() || !acceptsDrops())
        return false;

    const auto fileKind = view.getFileKind();

    // All or nothing: one path with another ending, or the same ending in other letter case,
    // refuses the whole drag.
    for (const auto& path : files)
        if (!path.endsWith (fileKind))
            return false;

    return true;
}

void PresetFolderTreeItem::filesDropped (const juce::StringArray& files, int)
{
    if (!isInterestedInFileDrag (files))
        return;

    // The view may be rebuilt by what follows; this item with it.
    auto& owner = view;
    owner.addOperation (std::make_unique<PresetMoveCopyOperation> (owner, getTargetFolder(), files));
}

bool PresetFolderTreeItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    return details.description.toString() == dragDescription && acceptsDrops();
}

void PresetFolderTreeItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int)
{
    if (!isInterestedInDragSource (details))
        return;

    vesk::LibraryFile::List entries;

    // The component the drag started from tells what was dragged: a list gives the presets of its
    // selected rows, a tree the folders of its selected items.
    if (auto* list = dynamic_cast<juce::ListBox*> (details.sourceComponent.get()))
    {
        if (auto* listView = dynamic_cast<PresetManagerListView*> (list->getModel()))
            for (int i = 0; i < list->getNumSelectedRows(); ++i)
                if (auto entry = listView->getFile (list->getSelectedRow (i)))
                    entries.add (entry);
    }
    else if (auto* tree = dynamic_cast<PresetFolderTree*> (details.sourceComponent.get()))
    {
        for (int i = 0; i < tree->getNumSelectedItems(); ++i)
            if (auto* item = dynamic_cast<PresetFolderTreeItem*> (tree->getSelectedItem (i)))
                entries.add (item->getFile());
    }

    auto& owner = view;
    owner.addOperation (std::make_unique<PresetMoveCopyOperation> (owner, getTargetFolder(), entries));
}

// Follows only the branch that leads to the folder; an item whose folder does not contain it
// answers false without opening. For a folder two levels down, this item opens, the child on the
// way opens, and the grandchild selects itself.
bool PresetFolderTreeItem::selectIfMatches (const vesk::LibraryFile::Ptr& folder)
{
    if (file->isSameEntry (folder))
    {
        if (canBeSelected() && !isSelected())
            setSelected (true, true);

        return true;
    }

    if (folder != nullptr && folder->isWithin (file))
    {
        // Sub-items are created by opening, so this has to come before the loop that searches
        // them.
        if (!isOpen())
            setOpen (true);

        for (int i = 0; i < getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<PresetFolderTreeItem*> (getSubItem (i)))
                if (item->selectIfMatches (folder))
                    return true;
    }

    return false;
}
