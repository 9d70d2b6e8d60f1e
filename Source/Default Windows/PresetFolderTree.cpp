#include "PresetFolderTree.h"

#include "PresetManagerView.h"

PresetFolderTree::PresetFolderTree (PresetManagerView& owner)
    : view (owner)
    , triangleLook (std::make_unique<DisclosureTriangleLAF>())
{
    // Nothing until the library's first listing answers.
    makeRootItem (std::make_shared<PresetLibraryListing::Folder>());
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

void PresetFolderTree::makeRootItem (std::shared_ptr<const PresetLibraryListing::Folder> listing)
{
    rootFolder = view.getTarget().getSuperRoot();
    const auto* node = listing.get();
    auto newRoot = std::make_unique<PresetFolderTreeItem> (rootFolder, view, std::move (listing), node);
    setRootItem (newRoot.get());
    rootItem = std::move (newRoot);
}

void PresetFolderTree::selectFolder (const vesk::LibraryFile::Ptr& folder)
{
    if (rootItem == nullptr || !rootItem->selectIfMatches (folder))
        clearSelectedItems();
}

void PresetFolderTree::showListing (std::shared_ptr<const PresetLibraryListing::Folder> listing)
{
    savedState = getOpennessState (true);

    setRootItem (nullptr);
    rootItem.reset();
    makeRootItem (std::move (listing));

    if (savedState == nullptr)
        return;

    // Opening an item makes its sub-items from the listing at once, so one pass reopens every
    // level. The list came with the same listing; the selection restored here need not list
    // the folder again.
    const juce::ScopedValueSetter<bool> guard (restoring, true);
    restoreOpennessState (*savedState, true);
}
