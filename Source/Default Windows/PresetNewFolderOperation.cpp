#include "PresetNewFolderOperation.h"

#include "PresetManagerView.h"

#include <vesk_plugin/presets/LibraryEntryAddress.h>
#include <vesk_plugin/presets/LibraryNames.h>

PresetNewFolderOperation::PresetNewFolderOperation (PresetManagerView& owner, vesk::LibraryFile::Ptr entry)
    : PresetFileOperation (owner)
    , file (std::move (entry))
{
    const auto parent = file->isFolder() ? file : file->getParent();

    view.lookAtLibrary ([this, folder = vesk::LibraryEntryAddress::of (parent)]() -> PresetManagerView::Answer
                        {
                            const auto entry = folder.makeEntry();
                            const auto proposed = entry != nullptr ? proposeName (*entry) : juce::String (baseName);
                            return [this, proposed]
                            { showPrompt (proposed); }; });
}

void PresetNewFolderOperation::showPrompt (const juce::String& proposedName)
{
    nameDialog = showNameEntryDialog ("NEW FOLDER", "Enter name for new folder", &view, proposedName);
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
    if (folder == nullptr)
    {
        view.postError ("Create Folder Failed " + (nameCheck.failed() ? nameCheck.getErrorMessage() : juce::String ("There is no folder to create it in.")));
        finished = true;
        return;
    }

    view.changeLibrary ([this, place = vesk::LibraryEntryAddress::of (folder)]() -> PresetManagerView::Answer
                        {
                            const auto result = place.makeEntry()->createFolder();

                            return [this, result]
                            {
                                if (result.failed())
                                    view.postError ("Create Folder Failed " + result.getErrorMessage());

                                finished = true;
                            }; });
}
