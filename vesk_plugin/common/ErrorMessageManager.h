#pragma once

#include <vesk_core/utils/ErrorMessageQueue.h>
#include <vesk_plugin/toolkit/DialogPathFolders.h>
#include <vesk_plugin/toolkit/GenericDialog.h>

#include <memory>

namespace vesk
{
/** Shows an editor's waiting problems, one at a time, in a dialog with a single "Ok" over the
    editor's user interface. Every 500 ms it looks, in this order, at the process's system error
    buffer, the editor's "notify/error" queue and (unless notices are held) its "notify/notice"
    queue. While a record is on screen the oscilloscope is hidden ("toggleOsc"); each showing
    may be submitted as a crash report. "Ok" takes the record out of its queue. Message thread. */
class ErrorMessageManager : private juce::Timer,
                            private GenericDialog::Listener
{
public:
    /** The poll period. */
    static constexpr int pollIntervalMs = 500;

    /** The "settings.dat" key holding the base address crash reports are posted below; unset,
        nothing is posted. */
    static constexpr const char* endpointSetting = "crash_report_url";

    /** Registers both queues on the proxy and starts polling; dialogs go over holder. */
    ErrorMessageManager (juce::Component& holder, MessageRouterProxy& router);

    /** Drops the editor's queues (system records stay for the next editor) and the dialog. */
    ~ErrorMessageManager() override;

    /** While true the notice queue is not looked at (the opening tour runs). */
    void setHoldNotices (bool shouldHold) noexcept { holdNotices = shouldHold; }
    bool areNoticesHeld() const noexcept { return holdNotices; }

    /** The folders the dialogs shown from now on keep readable in their paths (the program's
        own: the framework knows none). */
    void setPathFolders (const DialogPathFolders& folders) { pathFolders = folders; }
    const DialogPathFolders& getPathFolders() const noexcept { return pathFolders; }

    /** Whether records shown from now on are submitted as crash reports. */
    void setSendCrashReports (bool shouldSend) noexcept { sendCrashReports = shouldSend; }
    bool isSendingCrashReports() const noexcept { return sendCrashReports; }

    /** One poll now (what the timer does). */
    void poll();

    /** The dialog on screen, or null; it stays allocated, hidden, after "Ok" until the next poll. */
    GenericDialog* getDialog() const noexcept { return dialog.get(); }

    /** The record on screen; empty when none. */
    const ErrorRecord& getCurrentRecord() const noexcept { return current; }

    ErrorMessageQueue& getErrorQueue() noexcept { return errorQueue; }
    ErrorMessageQueue& getNoticeQueue() noexcept { return noticeQueue; }

    /** The dialog text of a record: the heading (its title, or the text before the message's
        first "**") in large light grey, then the body in smaller mid grey. */
    static juce::AttributedString makeDialogText (const ErrorRecord& record);

private:
    void timerCallback() override;
    void buttonPressed (int buttonIndex) override;
    void show (const ErrorRecord& record);
    void sendToggleOsc (const juce::String& text);
    void submit (const ErrorRecord& record);

    MessageRouterProxy& router;
    juce::Component& holder;
    std::unique_ptr<GenericDialog> dialog;
    ErrorMessageQueue errorQueue;
    ErrorMessageQueue noticeQueue;
    bool holdNotices = false;
    ErrorRecord current;
    bool sendCrashReports = true;
    DialogPathFolders pathFolders;

    JUCE_DECLARE_NON_COPYABLE (ErrorMessageManager)
};
} // namespace vesk
