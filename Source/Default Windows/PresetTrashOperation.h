#pragma once

#include "PresetFileOperation.h"

#include <vesk_plugin/presets/LibraryFile.h>

/** Moves a preset or folder to the trash without asking, on the disk looks' thread, in order
    after what was asked before; finished once the disk has answered, when the view and the
    menus list the library anew. */
class PresetTrashOperation : public PresetFileOperation
{
public:
    PresetTrashOperation (PresetManagerView& view, vesk::LibraryFile::Ptr file);
    ~PresetTrashOperation() override;
};
