#pragma once

#include "PresetFileOperation.h"
#include "SonaplexProSavePresetDialog.h"

#include <vesk_plugin/presets/LibraryFile.h>

/** Creates a folder after asking for its name ("NEW FOLDER"): inside the entry when it is a
    folder, beside it when it is a preset. */
class PresetNewFolderOperation : public PresetFileOperation
{
public:
    /** The name proposed when the folder has no entry of that name yet. */
    static constexpr const char* baseName = "New Folder";

    /** Opens the name prompt with a name no entry of the folder it goes in has: baseName, else
        baseName followed by 2, 3 and so on; the folder is looked at on the disk looks' thread,
        and the prompt shows once it has answered. The folder is created there too. */
    PresetNewFolderOperation (PresetManagerView& view, vesk::LibraryFile::Ptr file);
    ~PresetNewFolderOperation() override;

    /** baseName, or baseName and the first number from 2 up, that no entry of parent has. Asks
        the disk: not on the message thread. */
    static juce::String proposeName (const vesk::LibraryFile& parent);

    /** The name prompt; null until the disk has answered. */
    SonaplexProSavePresetDialog* getNameDialog() const noexcept { return nameDialog.get(); }

private:
    void showPrompt (const juce::String& proposedName);
    void nameEntered (int buttonIndex);

    vesk::LibraryFile::Ptr file;
    std::unique_ptr<SonaplexProSavePresetDialog> nameDialog;
};
