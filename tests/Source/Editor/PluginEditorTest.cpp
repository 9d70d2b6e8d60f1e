#include "EditorTestSupport.h"

#include <Source/Constants/DialogFolders.h>
#include <Source/Editor/PluginEditor.h>
#include <Source/PluginProcessor.h>

#include <LocalHttpServer.h>
#include <platform/ProductFolders.h>
#include <platform/StandaloneSessionFile.h>
#include <vesk_core/diagnostics/CrashSubmitter.h>
#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/toolkit/DialogTextLayout.h>

#include <cstdlib>

namespace
{
using editor_test::MessageRecorder;

class PluginEditorTest : public editor_test::EditorFixture
{
protected:
    static void SetUpTestSuite()
    {
        sonaplex::test::LocalHttpServer::bypassProxies();
    }

    // As a host opens it, once the settings file has answered the processor.
    static std::unique_ptr<Vesk_templateAudioProcessorEditor> openEditor (Vesk_templateAudioProcessor& processor)
    {
        editor_test::waitForSettings (processor);
        auto* editor = dynamic_cast<Vesk_templateAudioProcessorEditor*> (processor.createEditor());
        return std::unique_ptr<Vesk_templateAudioProcessorEditor> (editor);
    }

    static void send (Vesk_templateAudioProcessor& processor, const juce::String& address, const juce::var& value)
    {
        auto& router = processor.getRouter();
        router.sendMessage ({router.getMessageId (address), value});
    }

    static juce::String shownText (Vesk_templateAudioProcessorEditor& editor)
    {
        auto* dialog = editor.getErrorDisplay().getDialog();
        return dialog != nullptr && dialog->isVisible() ? dialog->getTextComponent().getText().getText() : juce::String();
    }

    static void clickOk (Vesk_templateAudioProcessorEditor& editor)
    {
        auto* dialog = editor.getErrorDisplay().getDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->buttonClicked (dialog->getButton (0));
    }
};
} // namespace

TEST_F (PluginEditorTest, TheProcessorMakesA720By625EditorAndForgetsItWhenTheHostClosesIt)
{
    Vesk_templateAudioProcessor processor;
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getEditor(), nullptr);

    auto first = openEditor (processor);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getWidth(), 720);
    EXPECT_EQ (first->getHeight(), 625);
    EXPECT_EQ (processor.getEditor(), first.get());
    EXPECT_EQ (processor.getPluginEditor(), first.get());

    // A second editor is the current one; closing the older one does not forget it.
    auto second = openEditor (processor);
    EXPECT_EQ (processor.getEditor(), second.get());
    first.reset();
    EXPECT_EQ (processor.getEditor(), second.get());

    second.reset();
    EXPECT_EQ (processor.getEditor(), nullptr);
    EXPECT_EQ (processor.getPluginEditor(), nullptr);
}

TEST_F (PluginEditorTest, AnErrorIsShownAfterOnePollAndOkBringsTheOscilloscopeBack)
{
    Vesk_templateAudioProcessor processor;
    auto editor = openEditor (processor);
    MessageRecorder osc (processor.getRouter(), "toggleOsc");

    vesk::reportError (2, "40", "Source/x", "The library could not be loaded");
    editor->getErrorDisplay().poll();
    EXPECT_EQ (shownText (*editor), "ERROR\n\nThe library could not be loaded\n");
    EXPECT_EQ (osc.joined(), "hideOscilloscope,hideOscilloscope");

    clickOk (*editor);
    EXPECT_EQ (osc.joined(), "hideOscilloscope,hideOscilloscope,showOscilloscope");
    editor->getErrorDisplay().poll();
    EXPECT_EQ (editor->getErrorDisplay().getDialog(), nullptr);

    send (processor, "notify/error", "Head**Body");
    editor->getErrorDisplay().poll();
    EXPECT_EQ (shownText (*editor), "Head\n\nBody\n");
}

TEST_F (PluginEditorTest, EachShowingIsPostedOnceWhileConsentedAndNothingAfterNo)
{
    ASSERT_LE (vesk::CrashSubmitter::getNumReportsAccepted(), vesk::CrashSubmitter::maxReports - 2);

    sonaplex::test::LocalHttpServer server;
    Vesk_templateAudioProcessor processor;
    processor.getStore().getGlobalConfig().setValue (vesk::ErrorMessageManager::endpointSetting, server.getBaseAddress());
    auto editor = openEditor (processor);
    ASSERT_NE (editor->getCrashConsentDialog(), nullptr);

    vesk::reportError (2, "1", "f", "first");
    editor->getErrorDisplay().poll();
    editor->getErrorDisplay().poll();
    clickOk (*editor);

    send (processor, "notify/error", "second");
    editor->getErrorDisplay().poll();
    clickOk (*editor);

    ASSERT_TRUE (server.waitForRequests (2, sonaplex::test::waitLimitMs));
    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2);
    EXPECT_EQ (requests[0].path, "/error-reporting.php");
    EXPECT_EQ (requests[0].fields["report"], "ERROR [f/1] first");
    EXPECT_EQ (requests[1].fields["report"], "second");
    EXPECT_EQ (requests[1].fields["plugin"], "Sonaplex Pro");

    // "No" on the consent question: nothing more goes out.
    auto* consent = editor->getCrashConsentDialog();
    consent->buttonClicked (consent->getButton (1));
    send (processor, "notify/error", "third");
    editor->getErrorDisplay().poll();
    EXPECT_EQ (shownText (*editor), "NOTICE\n\nthird\n");
    sonaplex::test::pumpMessages (300);
    EXPECT_EQ (server.getRequests().size(), 2);

    vesk::CrashSubmitter::setEndpoint ({});
}

TEST_F (PluginEditorTest, WithoutAnEndpointSettingNothingIsPosted)
{
    const auto acceptedBefore = vesk::CrashSubmitter::getNumReportsAccepted();
    Vesk_templateAudioProcessor processor;
    auto editor = openEditor (processor);

    send (processor, "notify/error", "nowhere to go");
    editor->getErrorDisplay().poll();
    EXPECT_FALSE (shownText (*editor).isEmpty());
    EXPECT_EQ (vesk::CrashSubmitter::getNumReportsAccepted(), acceptedBefore);
}

TEST_F (PluginEditorTest, TheConsentQuestionIsAskedOnlyWhileACrashReportEndpointIsSet)
{
    const struct
    {
        const char* what;
        const char* endpoint; // null: no setting
        bool asks;
    } cases[] = {
        {"no endpoint", nullptr, false},
        {"an empty endpoint", "", false},
        {"an address that is not on the web", "file:///tmp/reports", false},
        {"an http endpoint", "http://127.0.0.1:9/reports", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor_test::removeSettingsFile();
        Vesk_templateAudioProcessor processor;

        if (c.endpoint != nullptr)
            processor.getStore().getGlobalConfig().setValue (vesk::ErrorMessageManager::endpointSetting, juce::String (c.endpoint));

        MessageRecorder osc (processor.getRouter(), "toggleOsc");
        auto editor = openEditor (processor);
        EXPECT_EQ (editor->getCrashConsentDialog() != nullptr, c.asks);
        EXPECT_EQ (osc.joined(), c.asks ? "hideOscilloscope" : "");

        // Where the question's panel has its top line, the editor shows that line or its own view.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_EQ (image.getPixelAt (360, 226) == juce::Colour (0xff404a57), c.asks) << image.getPixelAt (360, 226).toDisplayString (true);

        // Unasked, nothing is sent, even once an endpoint appears; the question stays unused.
        EXPECT_EQ (editor->getErrorDisplay().isSendingCrashReports(), c.asks);
        EXPECT_TRUE (processor.getStore().getGlobalConfig().getProperty ("send_crash_reports").isVoid());
    }
}

TEST_F (PluginEditorTest, AnUnreadableSettingsFileIsReportedOnceAndTheEditorStillOpens)
{
    const char* const files[] = {
        "<config send_crash_reports=\"0\"",
        "<config RunTourOnOpen=\"1\"><!-- by hand --></config>",
        "\x01\x02 not text \xff\xfe",
    };

    for (const auto* content : files)
    {
        SCOPED_TRACE (content);

        // What the module remembers of an earlier file stands until the disk answers, and a
        // broken file does not replace it: an earlier test's endpoint would still ask. The module
        // learns first that there is no file.
        editor_test::removeSettingsFile();
        {
            Vesk_templateAudioProcessor earlier;
            editor_test::waitForSettings (earlier);
        }
        editor_test::removeSettingsFile();
        vesk::SystemErrorBuffer::getInstance()->clearRecords();
        ASSERT_TRUE (editor_test::settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (editor_test::settingsFile().replaceWithData (content, strlen (content)));

        Vesk_templateAudioProcessor processor;
        processor.getStore().getGlobalConfig().setValue ("kept", "here");
        auto editor = openEditor (processor);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 720);

        // The defaults hold (no endpoint, so no question); the file is reported once, however
        // often it is polled.
        EXPECT_EQ (editor->getCrashConsentDialog(), nullptr);
        EXPECT_EQ (vesk::SystemErrorBuffer::getInstance()->getNumRecords(), 1);
        EXPECT_TRUE (vesk::SystemErrorBuffer::getInstance()->getFirstRecord().message.contains ("Invalid format"));

        // The editor's answers and what the store held reach the file at the next save.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([]
                                                { return editor_test::readSettingOnDisk ("kept").toString() == "here"; },
                                                sonaplex::test::waitLimitMs));
        // Never on screen: the question is not used up and no opening was counted.
        EXPECT_TRUE (editor_test::readSettingOnDisk ("send_crash_reports").isVoid());
        EXPECT_TRUE (editor_test::readSettingOnDisk ("RunTourOnOpen").isVoid());
        EXPECT_EQ (vesk::SystemErrorBuffer::getInstance()->getNumRecords(), 1);
        editor.reset();
    }
}

// The editor asks for the folders its dialogs shorten as it opens: found without the disk, which
// may be a stalled network home, so a missing folder stays missing.
TEST_F (PluginEditorTest, TheDialogsFoldersAreFoundWithoutMakingOrLookingAtThem)
{
    const auto userData = sonaplex::platform::locateUserDataFolder();
    const juce::File away (userData.getFullPathName() + ".away");
    away.deleteRecursively();
    ASSERT_TRUE (!userData.exists() || userData.moveFileTo (away));

    const auto folders = getDialogPathFolders();
    EXPECT_TRUE (folders.keepWhole.contains (userData));
    EXPECT_FALSE (userData.exists());

    ASSERT_TRUE (!away.exists() || away.moveFileTo (userData));
}

TEST_F (PluginEditorTest, TheNoticeOfAnUnreadableSessionShowsTheFolderItWasKeptInAndItsFilesWhole)
{
    // The stand-alone program's session, unreadable, found as the program starts and told as it
    // tells it; the editor shows the notice.
    const auto folder = sonaplex::platform::getUserDataFolder();
    const auto file = folder.getChildFile ("Sonaplex Pro.settings");
    ASSERT_TRUE (file.replaceWithText ("<not a session"));
    vesk::SystemErrorBuffer::getInstance()->clearRecords();
    {
        const sonaplex::platform::StandaloneSessionFile session (file, [] (const juce::String& message)
                                                                 { vesk::reportError (vesk::ErrorSeverity::error, "48", "Source/StandaloneEntry.cpp", message); });
    }
    ASSERT_EQ (vesk::SystemErrorBuffer::getInstance()->getNumRecords(), 1);
    const auto message = vesk::SystemErrorBuffer::getInstance()->getFirstRecord().message;

    Vesk_templateAudioProcessor processor;
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    editor->getErrorDisplay().poll();
    auto* dialog = editor->getErrorDisplay().getDialog();
    ASSERT_TRUE (dialog != nullptr && dialog->isVisible());

    // The paths the notice names, and how the dialog shows them at its text's width: from "~",
    // every name of the folder and the file's name whole, on as many lines as they take.
    juce::StringArray named, shown;
    const auto& text = dialog->getTextComponent();
    const auto fitted = vesk::DialogTextLayout::fitPaths (text.getText(), (float) text.getWidth(), text.getPathFolders()).getText();
    for (const auto* source : {&message, &fitted})
    {
        auto& paths = source == &message ? named : shown;
        for (auto open = source->indexOfChar ('"'); open >= 0;)
        {
            const auto close = source->indexOfChar (open + 1, '"');
            if (close < 0)
                break;
            const auto inside = source->substring (open + 1, close);
            if (inside.containsChar ('/'))
                paths.add (inside.replaceCharacter ((juce::juce_wchar) 0xa0, ' '));
            open = source->indexOfChar (close + 1, '"');
        }
    }

    ASSERT_GE (named.size(), 2) << message;
    ASSERT_EQ (shown.size(), named.size()) << fitted;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_TRUE (folder.isAChildOf (home));
    const auto folderShown = "~/" + folder.getRelativePathFrom (home) + "/";

    for (int i = 0; i < named.size(); ++i)
    {
        EXPECT_TRUE (juce::File (named[i]).getParentDirectory() == folder) << named[i];
        EXPECT_EQ (shown[i].removeCharacters ("\n"), folderShown + juce::File (named[i]).getFileName());
    }

    EXPECT_NE (shown[0], shown[1]);
    editor.reset();
    for (const auto& child : folder.findChildFiles (juce::File::findFiles, false, "Sonaplex Pro.settings*"))
        child.deleteFile();
}
