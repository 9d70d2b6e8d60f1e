#pragma once

#include <vesk_plugin/presets/LibraryFile.h>

#include <juce_gui_basics/juce_gui_basics.h>

class PresetManagerView;

/** What a preset manager row or folder item offers for its entry: the context menu (rename, new
    folder, move to trash, show in the file manager) and the operations it starts. Message thread. */
class PresetFileOperations
{
public:
    /** The menu's item ids. */
    enum MenuItem
    {
        renameItem = 3,
        newFolderItem = 4,
        moveToTrashItem = 5,
        showInFileManagerItem = 8
    };

    PresetFileOperations (vesk::LibraryFile::Ptr file, PresetManagerView& view);
    virtual ~PresetFileOperations();

    /** Opens the context menu at the mouse; the choice is handled when the menu closes, also if
        this row is gone by then (not when the view is). */
    void showContextMenu();

    /** The context menu for an entry. */
    static juce::PopupMenu createContextMenu (const vesk::LibraryFile& file);
    /** Acts on a menu choice for the entry; 0 (dismissed) does nothing. */
    static void handleMenuResult (PresetManagerView& view, vesk::LibraryFile::Ptr file, int result);

    /** The entry. */
    vesk::LibraryFile::Ptr getFile() const { return file; }

protected:
    vesk::LibraryFile::Ptr file;
    PresetManagerView& view;

private:
    JUCE_DECLARE_NON_COPYABLE (PresetFileOperations)
};
