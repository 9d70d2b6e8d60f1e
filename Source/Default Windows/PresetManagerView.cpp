#include "PresetManagerView.h"

#include <platform/DiskLook.h>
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

void PresetManagerView::lookAtLibrary (std::function<Answer()> look)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The library's lane begins a look only once the one asked before it has ended, however long
    // the disk takes: a change asked while another waits for the disk is made after it, never
    // beside it or instead of it. The saver and the preset arrows take the same lane.
    sonaplex::platform::DiskLook::post (target.getDiskLane(), [look = std::move (look), safeThis = juce::Component::SafePointer<PresetManagerView> (this)]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            auto answer = look();
                                            return [answer = std::move (answer), safeThis]
                                            {
                                                if (safeThis != nullptr && answer != nullptr)
                                                    answer();
                                            }; });
}

void PresetManagerView::changeLibrary (std::function<Answer()> change)
{
    ++changesPending;

    lookAtLibrary ([change = std::move (change), safeThis = juce::Component::SafePointer<PresetManagerView> (this)]() -> Answer
                   {
                       auto answer = change();
                       return [answer = std::move (answer), safeThis]
                       {
                           if (answer != nullptr)
                               answer();

                           if (auto* self = safeThis.getComponent())
                           {
                               --self->changesPending;
                               // The manager and the top bar's menus show the folder as it now is.
                               self->getTarget().refresh();
                           }
                       }; });
}
