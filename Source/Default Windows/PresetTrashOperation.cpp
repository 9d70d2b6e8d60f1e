#include "PresetTrashOperation.h"

#include "PresetManagerView.h"

#include <vesk_plugin/presets/LibraryDiskFile.h>
#include <vesk_plugin/presets/LibraryEntryAddress.h>

PresetTrashOperation::PresetTrashOperation (PresetManagerView& owner, vesk::LibraryFile::Ptr file)
    : PresetFileOperation (owner)
{
    if (file == nullptr)
    {
        view.postError ("Delete failed. Trash full?");
        finished = true;
        return;
    }

    view.changeLibrary ([this, entry = vesk::LibraryEntryAddress::of (file)]() -> PresetManagerView::Answer
                        {
                            // Not a disk entry (the super root): refused as the entry itself refuses.
                            const auto made = entry.makeEntry();
                            const auto result = made != nullptr ? made->erase() : juce::Result::fail ({});

                            return [this, result]
                            {
                                // A refused entry says why; any other failure keeps the trash's own notice.
                                if (result.getErrorMessage() == vesk::LibraryDiskFile::outsideRootRefusal)
                                    view.postError ("Delete failed. " + result.getErrorMessage());
                                else if (result.failed())
                                    view.postError ("Delete failed. Trash full?");

                                finished = true;
                            }; });
}

PresetTrashOperation::~PresetTrashOperation() = default;
