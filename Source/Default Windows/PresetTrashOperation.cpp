#include "PresetTrashOperation.h"

#include "PresetManagerView.h"

PresetTrashOperation::PresetTrashOperation (PresetManagerView& owner, vesk::LibraryFile::Ptr file)
    : PresetFileOperation (owner)
{
    if (file == nullptr || file->erase().failed())
        view.postError ("Delete failed. Trash full?");

    view.refresh();
    finished = true;
}

PresetTrashOperation::~PresetTrashOperation() = default;
