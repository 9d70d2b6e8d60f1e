#include "PresetNewFolderOperation.h"

#include "PresetManagerView.h"
#include "PresetRenameOperation.h"

#include <vesk_plugin/presets/LibraryNames.h>

PresetNewFolderOperation::PresetNewFolderOperation (PresetManagerView& owner, vesk::LibraryFile::Ptr entry)
    : PresetFileOperation (owner)
    , file (std::move (entry))
{
    nameDialog = showNameEntryDialog ("NEW FOLDER", "Enter name for new folder", &view, PresetRenameOperation::getNameWithoutExtension (*file, view.getFileKind()));
    nameDialog->onResult = [this] (int index)
    { nameEntered (index); };
}

PresetNewFolderOperation::~PresetNewFolderOperation() = default;

void PresetNewFolderOperation::nameEntered (int buttonIndex)
{
    if (buttonIndex != 0)
    {
        finished = true;
        return;
    }

    const auto name = nameDialog->getEnteredText();
    const auto parent = file->isFolder() ? file : file->getParent();
    const auto nameCheck = vesk::checkLibraryName (name);
    const auto folder = parent != nullptr && nameCheck.wasOk() ? parent->getChild (name) : nullptr;
    const auto result = folder != nullptr ? folder->createFolder()
                                          : juce::Result::fail (nameCheck.failed() ? nameCheck.getErrorMessage() : "There is no folder to create it in.");

    if (result.failed())
        view.postError ("Create Folder Failed " + result.getErrorMessage());

    view.refresh();
    finished = true;
}
