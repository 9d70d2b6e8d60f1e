#include "PresetNewFolderOperation.h"

#include "PresetManagerView.h"

#include <vesk_plugin/presets/LibraryNames.h>

PresetNewFolderOperation::PresetNewFolderOperation (PresetManagerView& owner, vesk::LibraryFile::Ptr entry)
    : PresetFileOperation (owner)
    , file (std::move (entry))
{
    const auto parent = file->isFolder() ? file : file->getParent();
    nameDialog = showNameEntryDialog ("NEW FOLDER", "Enter name for new folder", &view, parent != nullptr ? proposeName (*parent) : juce::String (baseName));
    nameDialog->onResult = [this] (int index)
    { nameEntered (index); };
}

PresetNewFolderOperation::~PresetNewFolderOperation() = default;

juce::String PresetNewFolderOperation::proposeName (const vesk::LibraryFile& parent)
{
    // The entry's own name, once proposed here, was the name of a folder that exists already.
    juce::String name (baseName);

    for (int number = 2; number < 10000; ++number)
    {
        const auto child = parent.getChild (name);

        if (child == nullptr || !child->exists())
            break;

        name = juce::String (baseName) + " " + juce::String (number);
    }

    return name;
}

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
