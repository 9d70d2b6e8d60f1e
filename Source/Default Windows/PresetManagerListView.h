#pragma once

#include "PresetFolderTree.h"
#include "PresetManagerView.h"

/** The preset manager's two panes: the folder tree on the left and, on the right, every preset
    below the chosen folder at any depth, sorted by name ("Empty Folder" when there is none). A
    double click loads a preset; rows and folders drag onto folders. Both panes are listed on the
    disk looks' thread and show what they showed until the disk answers; a listing overtaken by
    a later one is dropped. Message thread. */
class PresetManagerListView : public PresetManagerView,
                              public juce::ListBoxModel
{
public:
    /** Builds the panes and asks for the library's listing; once it answers, the first library
        root is selected and its presets listed. */
    PresetManagerListView (vesk::ConfigurationTarget& target, vesk::MessageRouter& router, float rowHeight);
    ~PresetManagerListView() override;

    /** Selects the folder's item in the tree and asks for the folder's presets. */
    void setFolder (vesk::LibraryFile::Ptr folder) override;
    /** Asks for the tree and the current folder's presets anew. */
    void refresh() override;

    /** Loads the preset through the target, which reads it off the message thread; once the disk
        answers, closes the window, then shows a failure. */
    void loadPresetAndClose (const vesk::LibraryFile::Ptr& preset);

    /** The preset on the row, or null. */
    vesk::LibraryFile::Ptr getFile (int row) const { return files[row]; }
    /** The presets listed, in row order. */
    const vesk::LibraryFile::List& getFiles() const noexcept { return files; }
    /** The tree. */
    PresetFolderTree& getFolderTree() noexcept { return folderTree; }
    /** The list. */
    juce::ListBox& getFileList() noexcept { return fileList; }

    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool isSelected) override;
    juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

private:
    const juce::Colour separatorColour{0xff9caab9};
    PresetFolderTree folderTree;
    juce::ListBox fileList;
    vesk::LibraryFile::List files;
    void listPresets();
    void showPresets (const std::vector<PresetLibraryListing::Preset>& presets);

    bool settingFolder = false;
    int treeListingsAsked = 0;
    int presetListingsAsked = 0;

    JUCE_DECLARE_NON_COPYABLE (PresetManagerListView)
};
