#pragma once

#include "PresetFileOperation.h"
#include "SonaplexProSavePresetDialog.h"

#include <vesk_plugin/presets/LibraryFile.h>

/** Creates a folder after asking for its name ("NEW FOLDER"): inside the entry when it is a
    folder, beside it when it is a preset. */
class PresetNewFolderOperation : public PresetFileOperation
{
public:
    /** Opens the name prompt with the entry's name (a preset's without its extension). */
    PresetNewFolderOperation (PresetManagerView& view, vesk::LibraryFile::Ptr file);
    ~PresetNewFolderOperation() override;

    /** The name prompt. */
    SonaplexProSavePresetDialog* getNameDialog() const noexcept { return nameDialog.get(); }

private:
    void nameEntered (int buttonIndex);

    vesk::LibraryFile::Ptr file;
    std::unique_ptr<SonaplexProSavePresetDialog> nameDialog;
};
