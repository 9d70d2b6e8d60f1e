#pragma once

#include "PresetFileOperation.h"
#include "SonaplexProSavePresetDialog.h"

#include <vesk_plugin/presets/LibraryFile.h>

/** Renames a preset or folder in its own folder after asking for the new name ("RENAME"). A
    preset keeps the target's extension. An empty or unusable name, or one that another entry
    already has, is refused and the reason shown; nothing is replaced. The rename is made on the
    disk looks' thread; the operation is finished once the disk has answered. */
class PresetRenameOperation : public PresetFileOperation
{
public:
    /** Opens the name prompt with the entry's name (a preset's without its extension). */
    PresetRenameOperation (PresetManagerView& view, vesk::LibraryFile::Ptr file);
    ~PresetRenameOperation() override;

    /** The name prompt. */
    SonaplexProSavePresetDialog* getNameDialog() const noexcept { return nameDialog.get(); }

    /** The name a prompt starts with for the entry: a preset's name without the file kind's
        extension, a folder's whole name. */
    static juce::String getNameWithoutExtension (const vesk::LibraryFile& file, const juce::String& fileKind);

private:
    void nameEntered (int buttonIndex);

    vesk::LibraryFile::Ptr file;
    vesk::LibraryFile::Ptr renamedTo;
    std::unique_ptr<SonaplexProSavePresetDialog> nameDialog;
};
