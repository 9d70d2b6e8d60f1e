#include "PresetFolderTree.h"

#include "PresetManagerView.h"

PresetFolderTree::PresetFolderTree (PresetManagerView& owner)
    : view (owner)
    , triangleLook (std::make_unique<DisclosureTriangleLAF>())
{
    makeRootItem();
    setIndentSize (5);
    setRootItemVisible (false);
    setLookAndFeel (triangleLook.get());
    // The items draw their own highlight.
    setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colours::transparentBlack);
}

PresetFolderTree::~PresetFolderTree()
{
    setRootItem (nullptr);
    setLookAndFeel (nullptr);
}

void PresetFolderTree::makeRootItem()
{
    rootFolder = view.getTarget().getSuperRoot();
    auto newRoot = std::make_unique<PresetFolderTreeItem> (rootFolder, view);
    setRootItem (newRoot.get());
    rootItem = std::move (newRoot);
}

void PresetFolderTree::selectFolder (const vesk::LibraryFile::Ptr& folder)
{
    if (rootItem == nullptr || !rootItem->selectIfMatches (folder))
        clearSelectedItems();
}

void PresetFolderTree::refreshTree()
{
    savedState = getOpennessState (true);

    setRootItem (nullptr);
    rootItem.reset();
    makeRootItem();

    if (savedState == nullptr)
        return;

    // Opening an item lists its sub-folders at once, so one pass reopens every level. The list
    // was reloaded just before; the selection restored here need not list the folder again.
    const juce::ScopedValueSetter<bool> guard (restoring, true);
    restoreOpennessState (*savedState, true);
}
