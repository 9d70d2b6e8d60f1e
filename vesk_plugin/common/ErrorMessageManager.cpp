/*
 * Polls three sources of error records on a timer and keeps at most one dialog on screen, for the
 * first record found. poll picks the record, show builds the dialog, and buttonPressed removes the
 * record, so that the next poll moves on to whatever waits behind it. The member current links
 * them: it tells a repeat from a new record and names the one that "Ok" removes.
 */
#include "ErrorMessageManager.h"

#include <vesk_core/diagnostics/CrashSubmitter.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/utils/FrameworkStatics.h>
#include <vesk_core/utils/SystemErrorBuffer.h>
#include <vesk_plugin/store/GlobalConfig.h>
#include <vesk_plugin/ui/LookAndFeelDrawing.h>

namespace vesk
{
ErrorMessageManager::ErrorMessageManager (juce::Component& holderToUse, MessageRouterProxy& routerToUse)
    : router (routerToUse)
    , holder (holderToUse)
    , errorQueue (routerToUse, "notify/error")
    , noticeQueue (routerToUse, "notify/notice")
{
    current.clear();
    startTimer (pollIntervalMs);
}

ErrorMessageManager::~ErrorMessageManager()
{
    stopTimer();
    dialog.reset();
}

void ErrorMessageManager::timerCallback()
{
    poll();
}

void ErrorMessageManager::poll()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto record = ErrorRecord::getEmptyRecord();

    if (auto* system = SystemErrorBuffer::getInstance())
        record = system->getFirstRecord();

    // Later sources are asked only while the earlier ones are empty, so a system error arriving
    // while a notice is shown takes its place at the next poll.
    if (record.isEmpty())
        record = errorQueue.getFirstRecord();

    if (record.isEmpty() && !holdNotices)
        record = noticeQueue.getFirstRecord();

    if (record.isEmpty())
    {
        current = ErrorRecord::getEmptyRecord();
        dialog.reset();
        return;
    }

    show (record);
}

juce::AttributedString ErrorMessageManager::makeDialogText (const ErrorRecord& record)
{
    auto heading = record.title;
    auto body = record.message;
    const auto marker = body.indexOf ("**");

    // The message "Disk full**Free some space" gives marker 9, heading "Disk full" and body "Free
    // some space"; the record's title is then not shown.
    if (marker >= 0)
    {
        heading = body.substring (0, marker);
        body = body.substring (marker + 2);
    }

    juce::AttributedString text;
    text.append (heading + "\n\n", getSharedStandardFont (10.0f), kVeskTextColour);
    text.append (body + "\n", getSharedStandardFont (5.0f), kVeskMidGreyColour);
    text.setJustification (juce::Justification::centred);
    return text;
}

void ErrorMessageManager::show (const ErrorRecord& record)
{
    // A record stays in its queue until "Ok", so later polls find it again; without this test each
    // of them would rebuild the dialog and submit another report.
    if (record == current)
        return;

    // The new dialog replaces the old one before the old one is deleted, so the holder never
    // shows neither while one record replaces another.
    auto next = std::make_unique<GenericDialog>();
    next->getTextComponent().setPathFolders (pathFolders);
    next->setAttributedMessage (makeDialogText (record));
    next->addButton ("Ok");
    next->setListener (this);
    next->setAlwaysOnTop (true);
    GenericDialog::showOverEditor (&holder, *next);
    next->centreWithSize (holder.getWidth(), holder.getHeight());
    dialog = std::move (next);

    sendToggleOsc ("hideOscilloscope");
    current = record;

    if (sendCrashReports)
        submit (record);

    sendToggleOsc ("hideOscilloscope");
}

void ErrorMessageManager::buttonPressed (int)
{
    // The dialog is left for poll to delete, since this call comes from its own button.
    if (!current.isEmpty())
    {
        current.removeFromQueue();
        current.clear();
    }

    sendToggleOsc ("showOscilloscope");
}

void ErrorMessageManager::sendToggleOsc (const juce::String& text)
{
    auto& r = router.getRouter();
    r.sendMessage ({r.getMessageId ("toggleOsc"), text});
}

void ErrorMessageManager::submit (const ErrorRecord& record)
{
    // The endpoint follows the setting at each showing: set, cleared or changed by hand.
    CrashSubmitter::setEndpoint (getConfigValue (endpointSetting).toString());

    const juce::SharedResourcePointer<CrashSubmitter> submitter;
    submitter->addReport (record.toReportText());
}
} // namespace vesk
