#include "PresetTrashOperation.h"

#include "PresetManagerView.h"

#include <vesk_plugin/presets/LibraryDiskFile.h>

PresetTrashOperation::PresetTrashOperation (PresetManagerView& owner, vesk::LibraryFile::Ptr file)
    : PresetFileOperation (owner)
{
    const auto result = file != nullptr ? file->erase() : juce::Result::fail ({});

    // A refused entry says why; any other failure keeps the trash's own notice.
    if (result.getErrorMessage() == vesk::LibraryDiskFile::outsideRootRefusal)
        view.postError ("Delete failed. " + result.getErrorMessage());
    else if (result.failed())
        view.postError ("Delete failed. Trash full?");

    view.refresh();
    finished = true;
}

PresetTrashOperation::~PresetTrashOperation() = default;
