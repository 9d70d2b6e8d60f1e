/*
 * Drives the error display of a live editor from both of its inputs and checks what the user would
 * see. Errors arrive either through vesk::reportError, which fills a system buffer shared across
 * editors, or as router messages, which fill queues owned by one editor. In both cases poll()
 * picks a record and puts it in a dialog, and OK drops that record so the next poll can move on.
 * Most tests call poll() themselves to fix the moment of display; one leaves it to the timer.
 */
#include "EditorTestSupport.h"

#include <ToolkitTestSupport.h>

#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/common/TolvanePluginEditor.h>

namespace
{
using editor_test::MessageRecorder;

// A processor with an empty definition and its editor, answered "Yes" so no dialog is in the way.
struct DisplayRig
{
    DisplayRig()
        : processor (log, {})
    {
        // Set before the editor is constructed, so the answer is already stored when the editor
        // starts.
        processor.getStore().getGlobalConfig().getNode().setProperty ("send_crash_reports", true, nullptr);
        editor = std::make_unique<vesk::TolvanePluginEditor> (processor);
        editor->setSize (720, 625);
    }

    vesk::ErrorMessageManager& display() { return editor->getErrorDisplay(); }

    void send (const juce::String& address, const juce::var& value)
    {
        auto& router = processor.getRouter();
        router.sendMessage ({router.getMessageId (address), value});
    }

    // Empty means no visible dialog. An empty message still yields its heading and line breaks, so
    // the two cases can't be confused.
    juce::String shownText()
    {
        auto* dialog = display().getDialog();
        return dialog != nullptr && dialog->isVisible() ? dialog->getTextComponent().getText().getText() : juce::String();
    }

    // Calls the button handler directly, so the dismissal has run by the time this returns. A
    // failed ASSERT leaves only this helper, and the calling test carries on.
    void clickOk()
    {
        auto* dialog = display().getDialog();
        ASSERT_NE (dialog, nullptr);
        ASSERT_EQ (dialog->getNumButtons(), 1);
        ASSERT_EQ (dialog->getButton (0)->getButtonText(), "Ok");
        dialog->buttonClicked (dialog->getButton (0));
    }

    // Declaration order matters: the log must exist before the processor that is given it, and the
    // editor must be destroyed before its processor.
    vesk::test::EngineLog log;
    vesk::test::ToolkitTestProcessor processor;
    std::unique_ptr<vesk::TolvanePluginEditor> editor;
};

class ErrorMessageManagerTest : public editor_test::EditorFixture
{
};
} // namespace

TEST_F (ErrorMessageManagerTest, AReportedErrorIsShownAtThePollOverTheWholeInterfaceAndOkDismissesIt)
{
    DisplayRig rig;
    MessageRecorder osc (rig.processor.getRouter(), "toggleOsc");

    // Reporting only stores the record; no dialog exists until the poll.
    vesk::reportError (2, "12", "some/file", "Disk full");
    EXPECT_EQ (rig.display().getDialog(), nullptr);
    rig.display().poll();

    auto* dialog = rig.display().getDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (rig.shownText(), "ERROR\n\nDisk full\n");
    EXPECT_EQ (dialog->getParentComponent(), rig.editor.get());
    EXPECT_TRUE (dialog->isAlwaysOnTop());
    EXPECT_EQ (dialog->getBounds().getCentre(), rig.editor->getLocalBounds().getCentre());
    // Opening the dialog sends the hide message twice, so later counts start from 2 and OK's
    // single show message makes 3.
    EXPECT_EQ (osc.joined(), "hideOscilloscope,hideOscilloscope");

    // Polling again while it is up changes nothing and sends nothing.
    rig.display().poll();
    EXPECT_EQ (rig.display().getDialog(), dialog);
    EXPECT_EQ (osc.values.size(), 2u);

    rig.clickOk();
    EXPECT_EQ (osc.joined(), "hideOscilloscope,hideOscilloscope,showOscilloscope");
    // OK removes the record from the shared buffer as well as from the display, otherwise the next
    // poll would bring it back.
    EXPECT_EQ (vesk::SystemErrorBuffer::getInstance()->getNumRecords(), 0);
    EXPECT_TRUE (rig.display().getCurrentRecord().isEmpty());

    rig.display().poll();
    EXPECT_EQ (rig.display().getDialog(), nullptr);
    EXPECT_EQ (osc.values.size(), 3u);
}

TEST_F (ErrorMessageManagerTest, TheTimerPollsWithoutBeingAsked)
{
    DisplayRig rig;
    vesk::reportError (2, "1", "f", "from the timer");
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return rig.shownText().contains ("from the timer"); },
                                            sonaplex::test::waitLimitMs));
}

TEST_F (ErrorMessageManagerTest, TheHeadingIsTheTitleOrTheTextBeforeTheFirstMarker)
{
    struct Case
    {
        const char* message;
        const char* shown;
    };

    // The text is heading, blank line, body, newline, split at the first ** only: "A**B**C" gives
    // heading "A" and body "B**C". Without a marker the title NOTICE is the heading, but a marker
    // at the very start gives an empty heading, not the title.
    const Case cases[] = {
        {"Head**Body", "Head\n\nBody\n"},
        {"plain text", "NOTICE\n\nplain text\n"},
        {"A**B**C", "A\n\nB**C\n"},
        {"**only body", "\n\nonly body\n"},
        {"only head**", "only head\n\n\n"},
        {"", "NOTICE\n\n\n"},
    };

    DisplayRig rig;

    for (const auto& c : cases)
    {
        rig.send ("notify/error", c.message);
        rig.display().poll();
        EXPECT_EQ (rig.shownText(), c.shown) << c.message;
        // Each case must be dismissed, or its record would still be ahead of the next one.
        rig.clickOk();
    }

    // The heading is large and light, the body smaller and darker.
    const auto text = vesk::ErrorMessageManager::makeDialogText ({"Head**Body", "NOTICE", {}, {}, 2, nullptr});
    ASSERT_EQ (text.getNumAttributes(), 2);
    EXPECT_EQ (text.getAttribute (0).colour.getARGB(), 0xffe0e0e0u);
    EXPECT_EQ (text.getAttribute (1).colour.getARGB(), 0xffa0a0a0u);
    EXPECT_FLOAT_EQ (text.getAttribute (0).font.getHeight(), 23.5f);
    EXPECT_FLOAT_EQ (text.getAttribute (1).font.getHeight(), 18.5f);
}

TEST_F (ErrorMessageManagerTest, EachEditorQueueKeepsFiveAndShowsThemOneAfterAnother)
{
    DisplayRig rig;

    for (int i = 1; i <= 6; ++i)
        rig.send ("notify/error", "message " + juce::String (i));

    // A full queue refuses the newcomer and keeps its oldest entries: message 6 is lost, not
    // message 1.
    EXPECT_EQ (rig.display().getErrorQueue().getNumRecords(), 5);

    juce::StringArray shown;

    // The sixth poll finds nothing and breaks out. The bound of 7 leaves room to reveal a wrongly
    // kept sixth message and still ends the loop if OK removed nothing.
    for (int i = 0; i < 7; ++i)
    {
        rig.display().poll();

        if (rig.shownText().isEmpty())
            break;

        shown.add (rig.shownText().fromFirstOccurrenceOf ("\n\n", false, false).trimEnd());
        rig.clickOk();
    }

    EXPECT_EQ (shown.joinIntoString (","), "message 1,message 2,message 3,message 4,message 5");
}

TEST_F (ErrorMessageManagerTest, QueuesAreAskedInOrderAndHeldNoticesWait)
{
    DisplayRig rig;
    rig.display().setHoldNotices (true);

    rig.send ("notify/notice", "a notice");
    rig.display().poll();
    EXPECT_EQ (rig.display().getDialog(), nullptr);

    // A held notice doesn't block the error queue, and a numeric value is shown as its text.
    rig.send ("notify/error", 404);
    rig.display().poll();
    EXPECT_EQ (rig.shownText(), "NOTICE\n\n404\n");

    // A system record replaces the editor's own at the next poll; that one waits and returns.
    vesk::reportError (4, "7", "f", "serious");
    rig.display().poll();
    EXPECT_TRUE (rig.shownText().startsWith ("SERIOUS ERROR\n\nserious"));
    // The replaced record is still counted because showing it doesn't take it out of the queue;
    // only OK does.
    EXPECT_EQ (rig.display().getErrorQueue().getNumRecords(), 1);

    rig.clickOk();
    rig.display().poll();
    EXPECT_EQ (rig.shownText(), "NOTICE\n\n404\n");
    rig.clickOk();

    rig.display().poll();
    EXPECT_EQ (rig.display().getDialog(), nullptr);

    // Releasing the hold doesn't lose the waiting notice, which appears at the next poll.
    rig.display().setHoldNotices (false);
    rig.display().poll();
    EXPECT_EQ (rig.shownText(), "NOTICE\n\na notice\n");
}

TEST_F (ErrorMessageManagerTest, InformationIsNotShownAndClosingSendsNothing)
{
    auto rig = std::make_unique<DisplayRig>();
    MessageRecorder osc (rig->processor.getRouter(), "toggleOsc");

    vesk::reportError (0, "3", "f", "for the log only");
    rig->display().poll();
    EXPECT_EQ (rig->display().getDialog(), nullptr);

    rig->send ("notify/error", "left open");
    rig->display().poll();
    ASSERT_EQ (osc.values.size(), 2u);

    // Only the editor goes; the processor and its router stay alive, so a show message sent during
    // closing would still be recorded.
    rig->editor.reset();
    EXPECT_EQ (osc.values.size(), 2u);
}

TEST_F (ErrorMessageManagerTest, SystemRecordsOutliveTheEditorThatDidNotDismissThem)
{
    {
        // The inner scope destroys this editor and its processor without an OK, leaving the record
        // in the shared buffer for the second editor to find.
        DisplayRig first;
        vesk::reportError (2, "5", "f", "still there");
        first.display().poll();
        EXPECT_FALSE (first.shownText().isEmpty());
    }

    DisplayRig second;
    second.display().poll();
    EXPECT_EQ (second.shownText(), "ERROR\n\nstill there\n");
}
