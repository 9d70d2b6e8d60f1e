#include "PresetRenameOperation.h"

#include "PresetManagerView.h"

#include <vesk_plugin/presets/LibraryEntryAddress.h>
#include <vesk_plugin/presets/LibraryNames.h>

PresetRenameOperation::PresetRenameOperation (PresetManagerView& owner, vesk::LibraryFile::Ptr entry)
    : PresetFileOperation (owner)
    , file (std::move (entry))
{
    nameDialog = showNameEntryDialog ("RENAME", "Enter New Name", &view, getNameWithoutExtension (*file, view.getFileKind()));
    nameDialog->onResult = [this] (int index)
    { nameEntered (index); };
}

PresetRenameOperation::~PresetRenameOperation() = default;

juce::String PresetRenameOperation::getNameWithoutExtension (const vesk::LibraryFile& entry, const juce::String& fileKind)
{
    const auto name = entry.getName();
    const auto suffix = "." + fileKind;

    // Only the extension the target gives its presets comes off, so "A.B.preset" reads "A.B"
    // and a folder called "Drums.old" keeps its name.
    if (!entry.isFolder() && fileKind.isNotEmpty() && name.endsWithIgnoreCase (suffix) && name.length() > suffix.length())
        return name.dropLastCharacters (suffix.length());

    return name;
}

void PresetRenameOperation::nameEntered (int buttonIndex)
{
    if (buttonIndex != 0)
    {
        finished = true;
        return;
    }

    const auto newName = nameDialog->getEnteredText();
    const auto parent = file->getParent();
    const auto nameCheck = vesk::checkLibraryName (newName);
    auto destination = parent != nullptr && nameCheck.wasOk() ? parent->getChild (newName) : nullptr;

    if (destination != nullptr && !file->isFolder())
        destination = destination->withExtension (view.getFileKind());

    if (destination == nullptr)
    {
        view.postError (nameCheck.failed() ? nameCheck.getErrorMessage() : juce::String ("This entry cannot be renamed."));
        finished = true;
        return;
    }

    // Renamed on the disk looks' thread, from addresses: entries are counted without atomics and
    // stay here. The current preset and the menus follow when it answers.
    renamedTo = destination;
    view.changeLibrary ([this, from = vesk::LibraryEntryAddress::of (file), to = vesk::LibraryEntryAddress::of (destination)]() -> PresetManagerView::Answer
                        {
                            const auto result = from.makeEntry()->moveTo (to.makeEntry());

                            return [this, result]
                            {
                                if (result.failed())
                                    view.postError (result.getErrorMessage());
                                else
                                    view.getTarget().entryMoved (file, renamedTo);

                                finished = true;
                            }; });
}
