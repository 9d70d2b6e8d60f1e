#include "PresetManagerView.h"

#include <vesk_plugin/presets/PostErrorMessage.h>

PresetManagerView::PresetManagerView (vesk::ConfigurationTarget& targetToShow, vesk::MessageRouter& routerToUse)
    : target (targetToShow)
    , router (routerToUse)
    , refreshTrigger (targetToShow, [this]
                      { refresh(); })
{
}

PresetManagerView::~PresetManagerView()
{
    // Operations hold dialogs inside the editor and call back into this view.
    operations.clear();
}

void PresetManagerView::setFolder (vesk::LibraryFile::Ptr folder)
{
    currentFolder = std::move (folder);
}

void PresetManagerView::addOperation (std::unique_ptr<PresetFileOperation> operation)
{
    for (int i = operations.size(); --i >= 0;)
        if (operations.getUnchecked (i)->isFinished())
            operations.remove (i);

    if (operation != nullptr)
        operations.add (operation.release());
}

juce::String PresetManagerView::getFileKind() const
{
    return target.getFileKind();
}

void PresetManagerView::postError (const juce::String& text)
{
    vesk::postErrorMessage (router, text);
}
