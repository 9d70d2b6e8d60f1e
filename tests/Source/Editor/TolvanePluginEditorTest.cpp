#include "EditorTestSupport.h"

#include <HeldSettingsDisk.h>
#include <ToolkitTestSupport.h>
#include <XWindowProbe.h>

#include <vesk_core/objects/VarNumbers.h>
#include <vesk_plugin/common/TolvanePluginEditor.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace
{
using editor_test::MessageRecorder;

// A processor on the framework's base whose definition holds one "group" object.
struct BaseRig
{
    BaseRig()
        : processor (log, [] (vesk::Store& store)
                     { vesk::UiDefinition group (store.getDefinition(), "box", "group", "0, 0, parent.width, parent.height"); })
    {
        editor_test::waitForSettings (processor);
    }

    juce::ValueTree config() { return processor.getStore().getGlobalConfig().getNode(); }

    /** Gives crash reports somewhere to go (nothing listens there): only then is consent asked. */
    void setCrashReportEndpoint() { processor.getStore().getGlobalConfig().setValue (vesk::ErrorMessageManager::endpointSetting, "http://127.0.0.1:9/reports"); }

    vesk::test::EngineLog log;
    vesk::test::ToolkitTestProcessor processor;
};

class TolvanePluginEditorTest : public editor_test::EditorFixture
{
};

// Openings count only for an editor on screen: these run on the project's Xvfb runner.
class TourOpeningsDisplayTest : public editor_test::EditorFixture
{
protected:
    void SetUp() override
    {
        const auto* display = std::getenv ("DISPLAY");

        if (display == nullptr || *display == 0)
            GTEST_SKIP() << "runs under the project's Xvfb runner (Editor.WindowDisplayTestsUnderXvfb)";

        EditorFixture::SetUp();
    }

    /** Puts the editor in a window on the desktop, as a host shows it. */
    static void show (vesk::TolvanePluginEditor& editor)
    {
        editor.setSize (400, 300);
        editor.addToDesktop (0);
        editor.setVisible (true);
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return editor.isShowing(); },
                                                sonaplex::test::waitLimitMs));
    }
};

// The editor's window on the project's Xvfb runner, with a second client of the server.
class EditorWindowDisplayTest : public TourOpeningsDisplayTest
{
};

/** Counts the presses and releases it gets. */
struct ClickCounter : public juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }

    int downs = 0;
    int ups = 0;
};
} // namespace

TEST_F (EditorWindowDisplayTest, AClickReadAheadByTheProgramIsTakenWithNothingArrivingAfterIt)
{
    // A click that arrives while the program is busy is read off the connection with the reply
    // to one of its own requests (a paint's completion check, a pointer query): no new bytes
    // follow on a still screen, and the click must not wait for the pointer to move.
    library_browser::test::XWindowProbe otherClient;
    ASSERT_TRUE (otherClient.isOpen());

    BaseRig rig;
    rig.config().setProperty ("RunTourOnOpen", vesk::TolvanePluginEditor::tourOpenings, nullptr);
    vesk::TolvanePluginEditor editor (rig.processor);
    ClickCounter counter;
    editor.addAndMakeVisible (counter);
    show (editor);
    counter.setBounds (0, 0, 100, 100);
    ASSERT_NE (editor.getPeer(), nullptr);
    editor.getPeer()->performAnyPendingRepaintsNow();
    sonaplex::test::pumpMessages (200);

    otherClient.sendLeftClick ((unsigned long) (juce::pointer_sized_uint) editor.getPeer()->getNativeHandle(), 50, 50);
    juce::ignoreUnused (juce::ComponentPeer::getCurrentModifiersRealtime());

    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return counter.ups == 1; },
                                            sonaplex::test::waitLimitMs))
        << "presses " << counter.downs << ", releases " << counter.ups;
}

TEST_F (TolvanePluginEditorTest, FirstOpeningAsksOnTopAndNoStopsSubmissions)
{
    BaseRig rig;
    rig.setCrashReportEndpoint();
    auto editor = std::make_unique<vesk::TolvanePluginEditor> (rig.processor);
    editor->setSize (400, 300);

    auto* dialog = editor->getCrashConsentDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_EQ (dialog->getParentComponent(), editor.get());
    EXPECT_EQ (editor->getChildren().getLast(), dialog);
    EXPECT_EQ (dialog->getBounds(), editor->getLocalBounds());
    ASSERT_EQ (dialog->getNumButtons(), 2);
    EXPECT_EQ (dialog->getButton (0)->getButtonText(), "Yes");
    EXPECT_EQ (dialog->getButton (1)->getButtonText(), "No");
    EXPECT_TRUE (dialog->getTextComponent().getText().getText().startsWith ("Help improve this plugin?\n\n"));

    // Not on screen, the question is not used up yet: nothing is stored, reports may go.
    EXPECT_TRUE (rig.config().getProperty ("send_crash_reports").isVoid());
    EXPECT_TRUE (editor->getErrorDisplay().isSendingCrashReports());

    dialog->buttonClicked (dialog->getButton (1));
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_FALSE ((bool) rig.config().getProperty ("send_crash_reports"));
    EXPECT_FALSE (editor->getErrorDisplay().isSendingCrashReports());
    ASSERT_TRUE (sonaplex::test::pumpUntil ([]
                                            { return editor_test::readSettingOnDisk ("send_crash_reports").toString() == "0"; },
                                            sonaplex::test::waitLimitMs));

    // The next opening has its answer.
    editor.reset();
    vesk::TolvanePluginEditor again (rig.processor);
    EXPECT_EQ (again.getCrashConsentDialog(), nullptr);
    EXPECT_FALSE (again.getErrorDisplay().isSendingCrashReports());
}

TEST_F (TolvanePluginEditorTest, VoidConsentIsAskedAgainAndYesKeepsSubmitting)
{
    BaseRig rig;
    rig.setCrashReportEndpoint();
    rig.config().setProperty ("send_crash_reports", juce::var(), nullptr);

    vesk::TolvanePluginEditor editor (rig.processor);
    auto* dialog = editor.getCrashConsentDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->buttonClicked (dialog->getButton (0));
    EXPECT_TRUE ((bool) rig.config().getProperty ("send_crash_reports"));
    EXPECT_TRUE (editor.getErrorDisplay().isSendingCrashReports());
}

// The first opening's question waits for the settings file: an editor made while its disk does
// not answer asks nothing yet, and once it answers, asks only when the file holds no answer.
TEST_F (TolvanePluginEditorTest, TheConsentQuestionWaitsForTheSettingsFileAndFollowsWhatItHolds)
{
    const struct
    {
        const char* stored;
        bool isAsked;
    } cases[] = {{"", true}, {"send_crash_reports=\"0\"", false}, {"send_crash_reports=\"1\"", false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        editor_test::settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (editor_test::settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<config crash_report_url=\"http://127.0.0.1:9/reports\" "
                                                                  + juce::String (c.stored) + "/>\n"));
        std::optional<vesk::test::HeldSettingsDisk> held;
        held.emplace();
        vesk::test::EngineLog log;
        vesk::test::ToolkitTestProcessor processor (log, [] (vesk::Store&) {});
        vesk::TolvanePluginEditor editor (processor);
        editor.setSize (400, 300);
        EXPECT_EQ (editor.getCrashConsentDialog(), nullptr);
        EXPECT_FALSE (editor.getErrorDisplay().isSendingCrashReports());

        held.reset();
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return processor.getStore().getGlobalConfig().isKnown(); },
                                                sonaplex::test::waitLimitMs));
        EXPECT_EQ (editor.getCrashConsentDialog() != nullptr, c.isAsked);
        if (c.isAsked)
        {
            EXPECT_EQ (editor.getCrashConsentDialog()->getBounds(), editor.getLocalBounds());
            EXPECT_EQ (editor.getChildren().getLast(), editor.getCrashConsentDialog());
        }
        EXPECT_EQ (editor.getErrorDisplay().isSendingCrashReports(), juce::String (c.stored).contains ("1") || c.isAsked);
    }
}

TEST_F (TolvanePluginEditorTest, AnEditorNeverShownCountsNoOpeningAndStartsNoTour)
{
    // What a host does that makes editors only to learn whether there is one, or to drop them.
    BaseRig rig;
    auto& router = rig.processor.getRouter();
    const auto endedId = router.getMessageId ("notify/tour_ended");

    for (int made = 0; made < 3; ++made)
    {
        vesk::TolvanePluginEditor editor (rig.processor);
        editor.setSize (400, 300);
        editor.setVisible (true);
        EXPECT_FALSE (editor.isOpeningCounted()) << made;
        EXPECT_TRUE (rig.config().getProperty ("RunTourOnOpen").isVoid()) << made;
        EXPECT_EQ (router.getNumRegistrations (endedId), 0) << made;
        EXPECT_FALSE (editor.getErrorDisplay().areNoticesHeld()) << made;
    }

    sonaplex::test::pumpMessages (700);
    EXPECT_TRUE (editor_test::readSettingOnDisk ("RunTourOnOpen").isVoid());
}

TEST_F (TourOpeningsDisplayTest, ShownOpeningsCountTheTourStartsAndOnlyThoseListenForItsEnd)
{
    BaseRig rig;
    auto& router = rig.processor.getRouter();
    const auto endedId = router.getMessageId ("notify/tour_ended");

    const int expectedCounts[] = {1, 2, 2, 2};
    const bool listens[] = {true, true, false, false};

    for (int opening = 0; opening < 4; ++opening)
    {
        // An editor made and dropped unshown between the openings changes nothing.
        std::make_unique<vesk::TolvanePluginEditor> (rig.processor).reset();

        vesk::TolvanePluginEditor editor (rig.processor);
        show (editor);
        EXPECT_TRUE (editor.isOpeningCounted()) << opening;
        EXPECT_EQ ((int) rig.config().getProperty ("RunTourOnOpen"), expectedCounts[opening]) << opening;
        EXPECT_EQ (router.getNumRegistrations (endedId) > 0, listens[opening]) << opening;
        // An opening tour without steps holds nothing back.
        EXPECT_FALSE (editor.getErrorDisplay().areNoticesHeld()) << opening;

        // Hidden and shown again, minimised or not, the same editor is one opening.
        editor.setVisible (false);
        editor.setVisible (true);
        editor.removeFromDesktop();
        editor.addToDesktop (0);
        sonaplex::test::pumpMessages (50);
        EXPECT_EQ ((int) rig.config().getProperty ("RunTourOnOpen"), expectedCounts[opening]) << opening;
    }

    // The closed editors left no handler for the tour's end.
    EXPECT_EQ (router.getNumRegistrations (endedId), 0);
    ASSERT_TRUE (sonaplex::test::pumpUntil ([]
                                            { return editor_test::readSettingOnDisk ("RunTourOnOpen").toString() == "2"; },
                                            sonaplex::test::waitLimitMs));
}

// An opening shown before the settings file has answered is counted once it answers, from the
// count the file holds: whatever stood meanwhile (a default, or what the module remembered of an
// earlier file) is not counted from.
TEST_F (TourOpeningsDisplayTest, AnOpeningShownBeforeTheSettingsFileAnswersCountsFromTheFilesCount)
{
    editor_test::settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (editor_test::settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<config RunTourOnOpen=\"1\"/>\n"));
    std::optional<vesk::test::HeldSettingsDisk> held;
    held.emplace();
    vesk::test::EngineLog log;
    vesk::test::ToolkitTestProcessor processor (log, [] (vesk::Store&) {});
    const auto endedId = processor.getRouter().getMessageId ("notify/tour_ended");

    vesk::TolvanePluginEditor editor (processor);
    show (editor);
    EXPECT_FALSE (editor.isOpeningCounted());
    EXPECT_EQ (processor.getRouter().getNumRegistrations (endedId), 0);

    held.reset();
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return editor.isOpeningCounted(); },
                                            sonaplex::test::waitLimitMs));
    EXPECT_EQ ((int) processor.getStore().getGlobalConfig().getProperty ("RunTourOnOpen"), 2);
    EXPECT_GT (processor.getRouter().getNumRegistrations (endedId), 0);
    EXPECT_TRUE (sonaplex::test::pumpUntil ([]
                                            { return editor_test::readSettingOnDisk ("RunTourOnOpen").toString() == "2"; },
                                            sonaplex::test::waitLimitMs));
}

TEST_F (TourOpeningsDisplayTest, TheConsentQuestionComesBackUntilItIsAnswered)
{
    BaseRig rig;
    rig.setCrashReportEndpoint();

    // Made and dropped unshown, then shown and closed unanswered: each time the next asks again,
    // and the default that held meanwhile never reached the store or "settings.dat".
    {
        vesk::TolvanePluginEditor unshown (rig.processor);
        ASSERT_NE (unshown.getCrashConsentDialog(), nullptr);
    }

    for (int opening = 1; opening <= 2; ++opening)
    {
        vesk::TolvanePluginEditor editor (rig.processor);
        ASSERT_NE (editor.getCrashConsentDialog(), nullptr) << opening;
        show (editor);
        EXPECT_TRUE (editor.getCrashConsentDialog()->isVisible()) << opening;
        EXPECT_TRUE (editor.getErrorDisplay().isSendingCrashReports()) << opening;
        EXPECT_TRUE (rig.config().getProperty ("send_crash_reports").isVoid()) << opening;

        // The opening's count is saved by the settings poll: by then an answer would be too.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return editor_test::readSettingOnDisk ("RunTourOnOpen").toString() == juce::String (opening); },
                                                sonaplex::test::waitLimitMs));
        EXPECT_TRUE (editor_test::readSettingOnDisk ("send_crash_reports").isVoid()) << opening;
    }

    // Answered: stored, on disk, and never asked again.
    {
        vesk::TolvanePluginEditor editor (rig.processor);
        show (editor);
        auto* dialog = editor.getCrashConsentDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->buttonClicked (dialog->getButton (0));
        EXPECT_TRUE ((bool) rig.config().getProperty ("send_crash_reports"));
        ASSERT_TRUE (sonaplex::test::pumpUntil ([]
                                                { return editor_test::readSettingOnDisk ("send_crash_reports").toString() == "1"; },
                                                sonaplex::test::waitLimitMs));
    }

    vesk::TolvanePluginEditor next (rig.processor);
    EXPECT_EQ (next.getCrashConsentDialog(), nullptr);
    EXPECT_TRUE (next.getErrorDisplay().isSendingCrashReports());

    // Two editors asking at once: the one shown second finds the question answered by "No".
    rig.config().removeProperty ("send_crash_reports", nullptr);
    vesk::TolvanePluginEditor first (rig.processor), second (rig.processor);
    MessageRecorder osc (rig.processor.getRouter(), "toggleOsc");
    show (first);
    first.getCrashConsentDialog()->buttonClicked (first.getCrashConsentDialog()->getButton (1));
    show (second);
    EXPECT_FALSE (second.getCrashConsentDialog()->isVisible());
    EXPECT_FALSE (second.getErrorDisplay().isSendingCrashReports());
    EXPECT_FALSE ((bool) rig.config().getProperty ("send_crash_reports"));
    EXPECT_EQ (osc.joined(), "showOscilloscope,showOscilloscope");
}

TEST_F (TourOpeningsDisplayTest, StoredTourCountsOfAnyKindAreReadWithoutHarm)
{
    struct Case
    {
        juce::var stored;
        int expectedAfter;
    };

    const Case cases[] = {
        {juce::var(), 1},
        {"abc", 1},
        {"1", 2},
        {std::numeric_limits<double>::quiet_NaN(), 1},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int>::max()},
        {1.5, 2},
        {-3, -2},
        {2, 2},
        {1.0e12, std::numeric_limits<int>::max()},
        {true, 2},
    };

    for (const auto& c : cases)
    {
        BaseRig rig;
        rig.config().setProperty ("RunTourOnOpen", c.stored, nullptr);
        vesk::TolvanePluginEditor editor (rig.processor);
        show (editor);
        EXPECT_EQ (vesk::VarNumbers::toInt (rig.config().getProperty ("RunTourOnOpen")), c.expectedAfter) << c.stored.toString();
    }
}

TEST_F (TolvanePluginEditorTest, OnlyShiftEscapeTogglesEditingAndIsConsumed)
{
    using juce::KeyPress;
    using juce::ModifierKeys;

    struct Case
    {
        int keyCode;
        int modifiers;
        bool consumed;
    };

    const Case cases[] = {
        {KeyPress::escapeKey, ModifierKeys::shiftModifier, true},
        {KeyPress::escapeKey, 0, false},
        {KeyPress::escapeKey, ModifierKeys::shiftModifier | ModifierKeys::ctrlModifier, false},
        {KeyPress::escapeKey, ModifierKeys::shiftModifier | ModifierKeys::altModifier, false},
        {KeyPress::escapeKey, ModifierKeys::shiftModifier | ModifierKeys::leftButtonModifier, false},
        {KeyPress::escapeKey, ModifierKeys::ctrlModifier, false},
        {'a', ModifierKeys::shiftModifier, false},
        {KeyPress::returnKey, ModifierKeys::shiftModifier, false},
        {KeyPress::spaceKey, ModifierKeys::shiftModifier, false},
    };

    BaseRig rig;
    vesk::TolvanePluginEditor editor (rig.processor);
    MessageRecorder toggles (rig.processor.getRouter(), "system/toggle_edit_gui");
    size_t expected = 0;

    for (const auto& c : cases)
    {
        const KeyPress key (c.keyCode, ModifierKeys (c.modifiers), 0);
        EXPECT_EQ (editor.keyPressed (key), c.consumed) << key.getTextDescription();
        expected += c.consumed ? 1 : 0;
        EXPECT_EQ (toggles.values.size(), expected) << key.getTextDescription();
    }

    EXPECT_TRUE (toggles.values.back().isVoid());
}

TEST_F (TolvanePluginEditorTest, BuildsTheDefinitionIntoTheHolderWhichFollowsTheEditorsSize)
{
    BaseRig rig;
    rig.setCrashReportEndpoint();
    vesk::TolvanePluginEditor editor (rig.processor);
    EXPECT_EQ (editor.getComponentID(), "main");
    ASSERT_EQ (editor.getBuilder().getControls().size(), 1u);

    auto* box = editor.getBuilder().getControls().front()->getComponent();
    EXPECT_EQ (box->getParentComponent(), &editor.getHolder());
    EXPECT_EQ (editor.getHolder().getParentComponent(), &editor);

    for (const auto& size : {juce::Point<int> (720, 625), juce::Point<int> (1080, 625), juce::Point<int> (300, 200)})
    {
        editor.setSize (size.x, size.y);
        EXPECT_EQ (editor.getHolder().getBounds(), editor.getLocalBounds());
        EXPECT_EQ (box->getBounds(), editor.getLocalBounds());
        EXPECT_EQ (editor.getCrashConsentDialog()->getBounds(), editor.getLocalBounds());
    }

    // Black everywhere the interface leaves uncovered.
    editor.getCrashConsentDialog()->setVisible (false);
    const auto image = vesk::test::paintToImage (editor);
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff000000u);
    EXPECT_EQ (image.getPixelAt (299, 199).getARGB(), 0xff000000u);
}

TEST_F (TolvanePluginEditorTest, ClosingTheEditorLeavesTheRouterWithoutItsHandlers)
{
    BaseRig rig;
    auto& router = rig.processor.getRouter();
    const auto errorId = router.getMessageId ("notify/error");
    const auto endedId = router.getMessageId ("notify/tour_ended");

    {
        vesk::TolvanePluginEditor editor (rig.processor);
        EXPECT_EQ (router.getNumRegistrations (errorId), 1);
        // The tour's end is listened for once the editor is shown (the display tests).
        EXPECT_EQ (router.getNumRegistrations (endedId), 0);
    }

    EXPECT_EQ (router.getNumRegistrations (errorId), 0);
    EXPECT_EQ (router.getNumRegistrations (endedId), 0);
    // Messages to an editor that is gone go nowhere.
    router.sendMessage ({errorId, "late"});
}
