/*
 * Shows the folder tree beside the presets below the chosen folder and keeps both in step with the
 * library. Disk reads go through lookAtLibrary in two halves: one lambda lists into plain values,
 * and the one it returns applies them to the view. Each request takes a number from a counter, and
 * an answer is applied only while its number is still the latest. The settingFolder flag and the
 * tree's isRestoring keep selection changes made by the view itself from starting another listing.
 */
#include "PresetManagerListView.h"

#include "PresetListItem.h"

#include <vesk_plugin/presets/PostErrorMessage.h>

PresetManagerListView::PresetManagerListView (vesk::ConfigurationTarget& targetToShow, vesk::MessageRouter& routerToUse, float baseRowHeight)
    : PresetManagerView (targetToShow, routerToUse)
    , folderTree (*this)
{
    setRowHeight (baseRowHeight);
    addAndMakeVisible (fileList);
    addAndMakeVisible (folderTree);
    fileList.setModel (this);
    // A base height of 18 gives rows of 23 (23.4 cut down); the lower bound keeps the height at 1
    // or more even for a base of 0.
    fileList.setRowHeight (juce::jmax (1, (int) (1.3f * baseRowHeight)));
    fileList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    refresh();
}

PresetManagerListView::~PresetManagerListView()
{
    // The list is destroyed after this body has run, so it lets go of the view as its model first.
    fileList.setModel (nullptr);
}

void PresetManagerListView::setFolder (vesk::LibraryFile::Ptr folder)
{
    // Selecting the folder's item below calls back here; a listing restoring the tree's
    // selection brought the folder's presets with it.
    if (settingFolder || folderTree.isRestoring())
        return;

    const juce::ScopedValueSetter<bool> guard (settingFolder, true);

    // The list keeps its selection by row number, which would carry over to unrelated presets in
    // another folder. Setting the same folder again leaves the selection alone.
    if (folder == nullptr || currentFolder == nullptr || !folder->isSameEntry (currentFolder))
        fileList.deselectAllRows();

    PresetManagerView::setFolder (folder);
    folderTree.selectFolder (folder);
    listPresets();
}

void PresetManagerListView::listPresets()
{
    // If two folders are picked quickly and get 5 and 6, answer 5 finds the counter at 6 and is
    // dropped, in whatever order the answers arrive.
    const auto asked = ++presetListingsAsked;

    // The outer lambda reads no member of the view: folder and file kind are copied when the
    // request is made, and this is only handed on to the inner lambda.
    lookAtLibrary ([this, asked, folder = vesk::LibraryEntryAddress::of (currentFolder), kind = getFileKind()]() -> Answer
                   {
                       auto presets = PresetLibraryListing::listPresets (folder, kind);
                       // Run only while the view stands.
                       return [this, asked, presets = std::move (presets)]
                       {
                           if (asked == presetListingsAsked)
                               showPresets (presets);
                       }; });
}

void PresetManagerListView::showPresets (const std::vector<PresetLibraryListing::Preset>& presets)
{
    // The new entries hang below currentFolder, so the presets must have been listed for that
    // folder. The array is replaced before updateContent, which asks for the row count and the row
    // components.
    files = PresetLibraryListing::makePresetEntries (presets, currentFolder);
    fileList.updateContent();
    repaint();
}

void PresetManagerListView::refresh()
{
    // Both counters move, so listings already under way become outdated. A folder picked during
    // the refresh raises only the preset counter: the new tree is then still shown, but the
    // presets that came with it are dropped.
    const auto treeAsked = ++treeListingsAsked;
    const auto presetsAsked = ++presetListingsAsked;
    const auto roots = PresetLibraryListing::rootsOf (getTarget().getSuperRoot().get());
    // Before the first listing nothing is chosen yet: the first root's presets come with it.
    const auto folder = currentFolder != nullptr || roots.empty() ? vesk::LibraryEntryAddress::of (currentFolder)
                                                                  : vesk::LibraryEntryAddress::of (getTarget().getSuperRoot()->getFirstRoot());

    lookAtLibrary ([this, treeAsked, presetsAsked, roots, folder, kind = getFileKind()]() -> Answer
                   {
                       // Shared and constant, because the tree's items keep pointers into it long
                       // after this answer has been applied.
                       auto tree = std::make_shared<const PresetLibraryListing::Folder> (PresetLibraryListing::listTree (roots));
                       auto presets = PresetLibraryListing::listPresets (folder, kind);

                       return [this, treeAsked, presetsAsked, tree = std::move (tree), presets = std::move (presets)]
                       {
                           if (treeAsked == treeListingsAsked)
                           {
                               // Covers the restored selection and the first selection below;
                               // either would otherwise call setFolder and list the presets once
                               // more.
                               const juce::ScopedValueSetter<bool> guard (settingFolder, true);
                               folderTree.showListing (tree);

                               if (currentFolder == nullptr)
                                   if (auto* first = folderTree.getItemOnRow (0); first != nullptr && first->canBeSelected())
                                   {
                                       // Assigned directly, since setFolder returns early while
                                       // the guard is set, and before showPresets, which builds
                                       // its entries below this folder.
                                       currentFolder = dynamic_cast<PresetFolderTreeItem&> (*first).getFile();
                                       first->setSelected (true, true);
                                   }
                           }

                           if (presetsAsked == presetListingsAsked)
                               showPresets (presets);
                       }; });
}

void PresetManagerListView::loadPresetAndClose (const vesk::LibraryFile::Ptr& preset)
{
    // The preset is read off the message thread; the window stays as it is until the disk
    // answers, and closes then.
    getTarget().loadPresetForUser (preset, [safeThis = juce::Component::SafePointer<PresetManagerListView> (this)] (juce::Result result)
                                   {
                                       if (safeThis == nullptr)
                                           return;

                                       // Closing may delete this view: the router outlives it.
                                       auto& errorRouter = safeThis->getRouter();

                                       // Called for a failed load as well; safeThis is not read
                                       // after it.
                                       if (safeThis->onPresetLoaded)
                                           safeThis->onPresetLoaded();

                                       // After closing: the error display covers the editor and brings the oscilloscope back itself.
                                       if (result.failed())
                                           vesk::postErrorMessage (errorRouter, result.getErrorMessage()); });
}

void PresetManagerListView::paint (juce::Graphics& g)
{
    if (files.isEmpty())
    {
        g.setColour (juce::Colours::white);
        g.drawText ("Empty Folder", fileList.getBounds(), juce::Justification::centred, false);
    }

    if (getHeight() > 0)
    {
        g.setColour (separatorColour);
        g.fillRect (folderTree.getRight() + 10, 0, 1, getHeight());
    }
}

void PresetManagerListView::resized()
{
    auto area = getLocalBounds().withTrimmedTop (5);
    // With a width of 500 the tree takes 200 and the list starts at 215; paint draws the separator
    // inside that gap, at x = 210.
    folderTree.setBounds (area.removeFromLeft ((int) ((float) area.getWidth() / 2.5f)));
    fileList.setBounds (area.withTrimmedLeft (15));
}

int PresetManagerListView::getNumRows()
{
    return files.size();
}

// Left empty because refreshComponentForRow supplies a component that paints the row.
void PresetManagerListView::paintListBoxItem (int, juce::Graphics&, int, int, bool)
{
}

// JUCE hands over ownership of the existing component: it is either returned for reuse or deleted
// here. Rows outside the array get no component, and one of another type is replaced.
juce::Component* PresetManagerListView::refreshComponentForRow (int row, bool isSelected, juce::Component* existing)
{
    auto* item = dynamic_cast<PresetListItem*> (existing);

    if (row >= files.size() || row < 0)
    {
        delete existing;
        return nullptr;
    }

    if (item == nullptr)
    {
        delete existing;
        item = new PresetListItem (files[row], *this);
    }

    item->setFile (files[row]);
    item->setSelected (isSelected);
    return item;
}

void PresetManagerListView::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
        return;

    // The row component takes no clicks itself, so the list reports the click and the menu is
    // opened from here.
    if (auto* item = dynamic_cast<PresetListItem*> (fileList.getComponentForRowNumber (row)))
        item->showContextMenu();
}

void PresetManagerListView::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (auto preset = files[row])
        loadPresetAndClose (preset);
}

juce::var PresetManagerListView::getDragSourceDescription (const juce::SparseSet<int>&)
{
    // The same text as the tree's items use, so a folder accepts both with one check; the drop
    // then reads the selected rows from the list, not from this value.
    return PresetFolderTreeItem::dragDescription;
}
