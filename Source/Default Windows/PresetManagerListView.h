#pragma once

#include "PresetFolderTree.h"
#include "PresetManagerView.h"

/** The preset manager's two panes: the folder tree on the left and, on the right, every preset
    below the chosen folder at any depth, sorted by name ("Empty Folder" when there is none). A
    double click loads a preset; rows and folders drag onto folders. Message thread. */
class PresetManagerListView : public PresetManagerView,
                              public juce::ListBoxModel
{
public:
    /** Builds the panes and selects the first library root. */
    PresetManagerListView (vesk::ConfigurationTarget& target, vesk::MessageRouter& router, float rowHeight);
    ~PresetManagerListView() override;

    /** Lists the folder's presets and selects its item in the tree. */
    void setFolder (vesk::LibraryFile::Ptr folder) override;
    /** Lists the current folder again, then rebuilds the tree. */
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
    bool settingFolder = false;

    JUCE_DECLARE_NON_COPYABLE (PresetManagerListView)
};
