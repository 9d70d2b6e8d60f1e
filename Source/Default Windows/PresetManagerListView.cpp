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
    fileList.setRowHeight (juce::jmax (1, (int) (1.3f * baseRowHeight)));
    fileList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);

    if (auto* first = folderTree.getItemOnRow (0); first != nullptr && first->canBeSelected())
        first->setSelected (true, true);
}

PresetManagerListView::~PresetManagerListView()
{
    fileList.setModel (nullptr);
}

void PresetManagerListView::setFolder (vesk::LibraryFile::Ptr folder)
{
    // Selecting the folder's item below calls back here; a refresh restoring the tree's
    // selection follows a listing it has just made.
    if (settingFolder || folderTree.isRestoring())
        return;

    const juce::ScopedValueSetter<bool> guard (settingFolder, true);

    if (folder == nullptr || currentFolder == nullptr || !folder->isSameEntry (currentFolder))
        fileList.deselectAllRows();

    PresetManagerView::setFolder (folder);
    files.clear();

    if (folder != nullptr)
        folder->getChildFilesRecursive (files, getFileKind());

    fileList.updateContent();
    folderTree.selectFolder (folder);
    repaint();
}

void PresetManagerListView::refresh()
{
    setFolder (currentFolder);
    folderTree.refreshTree();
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
    folderTree.setBounds (area.removeFromLeft ((int) ((float) area.getWidth() / 2.5f)));
    fileList.setBounds (area.withTrimmedLeft (15));
}

int PresetManagerListView::getNumRows()
{
    return files.size();
}

void PresetManagerListView::paintListBoxItem (int, juce::Graphics&, int, int, bool)
{
}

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
    return PresetFolderTreeItem::dragDescription;
}
