/*
 * Builds an entry's context menu and turns the chosen item into work on the view. showContextMenu
 * opens the menu asynchronously, and the answer reaches the static handleMenuResult with the view
 * and entry that were captured, so the object that opened the menu is not needed by then. Rename,
 * new folder and trash become operation objects handed to the view's addOperation. Showing the
 * entry in the file manager starts no operation and reports a failure through postError.
 */
#include "PresetFileOperations.h"

#include "PresetManagerView.h"
#include "PresetNewFolderOperation.h"
#include "PresetRenameOperation.h"
#include "PresetTrashOperation.h"

#include <platform/Opener.h>
#include <vesk_plugin/presets/LibraryDiskFile.h>
#include <vesk_plugin/ui/ShowPopupMenuAsync.h>

PresetFileOperations::PresetFileOperations (vesk::LibraryFile::Ptr entry, PresetManagerView& owner)
    : file (std::move (entry))
    , view (owner)
{
}

PresetFileOperations::~PresetFileOperations() = default;

// The entry's state decides what is enabled: a read-only entry leaves only "Show in Files" active,
// while a writable top-level entry still offers "New Folder" but cannot be renamed or trashed.
juce::PopupMenu PresetFileOperations::createContextMenu (const vesk::LibraryFile& entry)
{
    const auto isReadOnly = entry.isReadOnly();
    const auto isTopLevel = entry.isTopLevel();

    juce::PopupMenu menu;
    menu.addItem (renameItem, "Rename", !isReadOnly && !isTopLevel);
    menu.addItem (newFolderItem, "New Folder", !isReadOnly);
    menu.addSeparator();
    menu.addItem (moveToTrashItem, "Move to Trash", !isReadOnly && !isTopLevel);
    menu.addSeparator();
    menu.addItem (showInFileManagerItem, "Show in Files", true);
    return menu;
}

void PresetFileOperations::showContextMenu()
{
    if (file == nullptr)
        return;

    // The tree may be rebuilt while the menu is open, taking this item with it: the answer goes
    // to the view and the entry, not to the item.
    juce::Component::SafePointer<PresetManagerView> safeView (&view);
    // Copied into a local so that the lambda captures the entry itself; naming the member there
    // would capture this object instead.
    auto entry = file;

    vesk::showPopupMenuAsync (createContextMenu (*file), juce::PopupMenu::Options().withMousePosition(), [safeView, entry] (int result)
                              {
                                                 if (auto* v = safeView.getComponent())
                                                     handleMenuResult (*v, entry, result); });
}

void PresetFileOperations::handleMenuResult (PresetManagerView& view, vesk::LibraryFile::Ptr entry, int result)
{
    if (entry == nullptr)
        return;

    switch (result)
    {
        case renameItem:
            view.addOperation (std::make_unique<PresetRenameOperation> (view, entry));
            break;
        case newFolderItem:
            view.addOperation (std::make_unique<PresetNewFolderOperation> (view, entry));
            break;
        case moveToTrashItem:
            view.addOperation (std::make_unique<PresetTrashOperation> (view, entry));
            break;
        case showInFileManagerItem:
            // The cast picks out entries that stand for a file on disk and so have a path to
            // reveal; for another kind the view posts an error.
            if (const auto* disk = dynamic_cast<const vesk::LibraryDiskFile*> (entry.get()))
            {
                // Through the opener's argument list: a name is never read by a shell. Looked at
                // off the message thread; a view gone by the answer hears nothing.
                sonaplex::platform::revealFileOffThread (disk->getFile(), [safeView = juce::Component::SafePointer<PresetManagerView> (&view)] (const juce::Result& revealed)
                                                         {
                                                             if (safeView != nullptr && revealed.failed())
                                                                 safeView->postError (revealed.getErrorMessage()); });
            }
            else
            {
                view.postError ("This isn't a real disk file so you can't reveal it in the finder/explorer");
            }
            break;
        default:
            break;
    }
}
