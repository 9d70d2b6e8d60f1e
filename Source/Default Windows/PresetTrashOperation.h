#pragma once

#include "PresetFileOperation.h"

#include <vesk_plugin/presets/LibraryFile.h>

/** Moves a preset or folder to the trash at once, without asking, and refreshes the view;
    finished when constructed. */
class PresetTrashOperation : public PresetFileOperation
{
public:
    PresetTrashOperation (PresetManagerView& view, vesk::LibraryFile::Ptr file);
    ~PresetTrashOperation() override;
};
