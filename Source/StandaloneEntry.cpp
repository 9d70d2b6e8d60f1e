// The stand-alone program's entry. JUCE's own stand-alone window dereferences a missing display
// and crashes when started without an X server (a console, a container, ssh without X
// forwarding); here the display is opened first and its absence explained. A logout, a shutdown
// or Ctrl+C (SIGTERM, SIGHUP, SIGINT) ends the program as its close button does, so the session
// and the settings are written: by default those signals would end it on the spot. The session
// lives beside the settings, under XDG_CONFIG_HOME: JUCE's own stand-alone application keeps it
// in ~/.config whatever that variable says, writes over a session it cannot read and says nothing
// when it cannot write one. The session's file is read and written off the message thread (a
// home on a network mount may stop answering): the window opens with a new session and takes the
// file's once the disk answers, and the close waits about a second for the last write, then says
// whether it was made.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <Source/LibraryBrowser/LibraryViewUIComponent.h>
#include <Source/StandalonePluginWindow.h>
#include <platform/DiskLook.h>
#include <platform/NativePathChooser.h>
#include <platform/QuitSignals.h>
#include <platform/StandaloneSession.h>
#include <platform/StandaloneSessionFile.h>
#include <platform/SystemFontGlyphs.h>
#include <vesk_core/utils/ErrorRecord.h>
#include <vesk_core/utils/ErrorReporter.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

// Xlib's declarations, named here so that none of its macros reach JUCE's headers.
extern "C"
{
    struct _XDisplay;
    _XDisplay* XOpenDisplay (const char* displayName);
    int XCloseDisplay (_XDisplay* display);
}

namespace
{
// How long the close waits for the session's last write while the disk holds it; then it says it
// was not saved.
constexpr int sessionWriteWaitMs = sonaplex::platform::DiskLook::shutdownWaitMs;
// How long in all it waits while the write's thread runs or waits for the processor: a machine
// too busy at the close (a quit signal at logout) must not lose a session its disk would write.
constexpr int sessionBusyWaitMs = 20000;
// How long the opening waits for the session's file before the window opens with a new session:
// one read by then is restored before the editor is made, as a host restores a plug-in's state.
constexpr int sessionReadWaitMs = sonaplex::platform::DiskLook::shutdownWaitMs;
// How long a notice that the session was not saved stays before the program ends by itself.
constexpr int unsavedNoticeMs = 20000;

using SessionAnswer = sonaplex::platform::StandaloneSession::Answer;

// JUCE's alert window measures its message only when the message changes: it names the session's
// file, whose folders may be in a script whose glyphs come from the machine's fonts later.
class CloseNotice final : public juce::AlertWindow,
                          private sonaplex::platform::SystemFontGlyphs::Listener
{
public:
    CloseNotice (const juce::String& title, const juce::String& message)
        : juce::AlertWindow (title, message, juce::MessageBoxIconType::WarningIcon)
        , shown (message)
    {
    }

    void say (const juce::String& message)
    {
        shown = message;
        setMessage (message);
    }

private:
    void machineGlyphsCame() override
    {
        // It grows to fit, never shrinks.
        setMessage ({});
        setMessage (shown);
    }

    juce::String shown;
};

juce::String describeSessionPlace (const juce::File& file)
{
    return file == juce::File() ? juce::String ("its file") : file.getFullPathName().quoted();
}

// What the close's notice says while the session's last write has not been answered: true
// whether that write is answered later or never, since the program may still end either way.
juce::String describeSessionNotYetSaved (SessionAnswer answer, const juce::File& file)
{
    const auto why = answer == SessionAnswer::machineBusy
                         ? "the computer is too busy: writing " + describeSessionPlace (file) + " has not ended within a second"
                         : "the disk holding " + describeSessionPlace (file) + " has not answered within a second";
    return "This session is not saved yet: " + why + ". Should the write end while this shows, the program ends by itself, saying so if it failed. "
           + "Closed now, the program ends without it: what was changed since the program started is not kept, and the file is left as it was.";
}

// What the log keeps when the program ends with the session's last write unanswered.
juce::String describeUnsavedSession (SessionAnswer answer, const juce::File& file)
{
    const auto why = answer == SessionAnswer::machineBusy
                         ? "the computer was too busy to write " + describeSessionPlace (file) + " before the program ended"
                         : "the disk holding " + describeSessionPlace (file) + " did not answer before the program ended";
    return "This session was not saved: " + why + ". What was changed since the program started is not kept; the file is left as it was.";
}

// Each failure of the session's close is said once, whoever meets it: the window's notice, or
// the program's end after it.
bool closeFailureSaid = false;

// Only to the log: the window that would show it is closing.
void logSessionProblem (const juce::String& message)
{
    closeFailureSaid = true;
    vesk::ErrorRecord record;
    record.severity = vesk::ErrorSeverity::error;
    record.line = juce::String (__LINE__);
    record.file = __FILE__;
    record.message = message;
    record.writeToErrorLog();
}

// The plug-in's window, whose own close button works while a dialog is open too, and whose close
// waits a bounded time for the session's file.
class StandaloneWindow final : public StandalonePluginWindow
{
public:
    StandaloneWindow (const juce::String& title, juce::Colour background, sonaplex::platform::StandaloneSession& sessionToUse)
        : StandalonePluginWindow (title, background, sessionToUse)
        , session (sessionToUse)
        , closePress (*this)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (&closePress);
        if (auto* processor = getAudioProcessor())
        {
            // The audio already runs, and JUCE reads its list of listeners without a lock when the
            // plug-in tells news from its callback, which runs under the callback lock.
            const juce::ScopedLock holdTheCallback (processor->getCallbackLock());
            processor->addListener (&userChanges);
        }
        startingAudioSetup = describeAudioState();
    }

    ~StandaloneWindow() override
    {
        if (auto* processor = getAudioProcessor())
        {
            const juce::ScopedLock holdTheCallback (processor->getCallbackLock());
            processor->removeListener (&userChanges);
        }
        juce::Desktop::getInstance().removeGlobalMouseListener (&closePress);
    }

    /** The session's file has answered: what it held is taken where the user has changed nothing. */
    void sessionLoaded (const juce::StringArray& taken)
    {
        if (taken.contains ("filterState") && !userChanges.pluginStateChanged)
            reloadPluginState();
        if ((taken.contains ("audioSetup") || taken.contains ("shouldMuteInput")) && describeAudioState() == startingAudioSetup)
            reloadAudioState();
    }

    /** Puts what the close saves into the session now, as the window's end would. */
    void keepStateInSession()
    {
        savePluginState();
        saveAudioState();
        session.setValue ("windowX", getX());
        session.setValue ("windowY", getY());
    }

    void closeButtonPressed() override
    {
        // A second press, or one while the notice shows, ends at once.
        if (isClosing)
        {
            juce::JUCEApplicationBase::quit();
            return;
        }
        isClosing = true;

        // A chooser left open would hold a voice on the library it waits on in the saved session:
        // its asker settles that first.
        sonaplex::platform::NativePathChooser::closeEveryQuestion();
        LibraryViewUIComponent::settleWaitingChoices();
        keepStateInSession();

        // The window goes on answering while the write is waited for; one not answered by then
        // is said to the user, who is at the window, and the program ends once the notice is
        // read, or once the write ends after all. A write that failed is said by its own words,
        // once, in the notice and the log.
        session.whenWritten (
            sessionWriteWaitMs,
            [safeThis = juce::Component::SafePointer<StandaloneWindow> (this)] (const sonaplex::platform::StandaloneSession::Written& written)
            {
                for (const auto& problem : written.problems)
                    logSessionProblem (problem);
                if (safeThis == nullptr)
                {
                    juce::JUCEApplicationBase::quit();
                    return;
                }
                if (!written.problems.isEmpty())
                    safeThis->tellAtClose ("Session file", written.problems.joinIntoString ("\n\n"));
                else if (written.answer != SessionAnswer::answered)
                    safeThis->tellAtClose ("Session not saved", describeSessionNotYetSaved (written.answer, safeThis->session.getFile()));
                else
                    juce::JUCEApplicationBase::quit();
            },
            [safeThis = juce::Component::SafePointer<StandaloneWindow> (this)] (const juce::StringArray& problems)
            {
                // Written after all: nothing more to say. A failure found then is what the notice
                // now says, in place of its wait.
                for (const auto& problem : problems)
                    logSessionProblem (problem);
                if (problems.isEmpty() || safeThis == nullptr || safeThis->notice == nullptr)
                    juce::JUCEApplicationBase::quit();
                else
                    safeThis->notice->say (problems.joinIntoString ("\n\n"));
            },
            sessionBusyWaitMs);
    }

private:
    void tellAtClose (const juce::String& title, const juce::String& message)
    {
        notice = std::make_unique<CloseNotice> (title, message);
        notice->addButton ("Close", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
        notice->enterModalState (true, juce::ModalCallbackFunction::create ([] (int)
                                                                            { juce::JUCEApplicationBase::quit(); }));
        juce::Timer::callAfterDelay (unsavedNoticeMs, []
                                     { juce::JUCEApplicationBase::quit(); });
    }

    // Hears each change of the plug-in's state that the user makes: a parameter is changed by the
    // user within a gesture, and the plug-in tells other changes of its state only when the user
    // makes them; the values it sets itself (a rate taken, a library loaded) are neither.
    struct UserChanges final : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { pluginStateChanged = true; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                pluginStateChanged = true;
        }
        std::atomic<bool> pluginStateChanged{false};
    };

private:
    // A modal dialog (JUCE's own chooser, or its state and audio dialogs) holds the window's own
    // buttons, its close button too; only the desktop's mouse listeners still hear a press there.
    struct ClosePress final : public juce::MouseListener
    {
        explicit ClosePress (StandaloneWindow& w)
            : window (w)
        {
        }

        void mouseDown (const juce::MouseEvent& event) override
        {
            auto* close = window.getCloseButton();
            if (close != nullptr && event.eventComponent == close && close->isCurrentlyBlockedByAnotherModalComponent())
                window.closeButtonPressed();
        }

        StandaloneWindow& window;
    };

    sonaplex::platform::StandaloneSession& session;
    ClosePress closePress;
    UserChanges userChanges;
    juce::String startingAudioSetup;
    bool isClosing = false;
    std::unique_ptr<CloseNotice> notice;
};

// JUCE's stand-alone application, with the session file at our place.
class StandaloneApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // Problems with the session file wait in the error reporter's queue until the editor's
        // error display shows them, and go to the error log.
        session = std::make_unique<sonaplex::platform::StandaloneSession> (
            &sonaplex::platform::takeStandaloneSessionFile,
            [] (const juce::String& message)
            { vesk::reportError (vesk::ErrorSeverity::error, juce::String (__LINE__), __FILE__, message); },
            [this] (const juce::StringArray& taken)
            {
                if (window != nullptr)
                    window->sessionLoaded (taken);
            });

        session->waitUntilLoaded (sessionReadWaitMs);
        window = std::make_unique<StandaloneWindow> (getApplicationName(),
                                                     juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                     *session);
        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        // A write the disk holds is left to end when it answers, with its thread; the file is
        // replaced whole or not at all, and the log says it was not saved, unless the close has
        // said why already. What the writes met meanwhile is said here, the loop having ended.
        if (session != nullptr)
        {
            const auto written = session->waitUntilWritten (sessionWriteWaitMs, sessionBusyWaitMs);
            for (const auto& problem : written.problems)
                logSessionProblem (problem);
            if (written.answer != SessionAnswer::answered && !closeFailureSaid)
                logSessionProblem (describeUnsavedSession (written.answer, session->getFile()));
        }
        session = nullptr;
    }

    void systemRequestedQuit() override
    {
        sonaplex::platform::NativePathChooser::closeEveryQuestion();
        LibraryViewUIComponent::settleWaitingChoices();
        if (window != nullptr)
            window->keepStateInSession();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            // A modal component closes asynchronously: ask again once it has.
            juce::Timer::callAfterDelay (100, []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit(); });
        }
        else
        {
            quit();
        }
    }

private:
    std::unique_ptr<sonaplex::platform::StandaloneSession> session;
    std::unique_ptr<StandaloneWindow> window;
};

juce::JUCEApplicationBase* createStandaloneApplication()
{
    return new StandaloneApplication();
}
} // namespace

int main (int argc, char* argv[])
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        XCloseDisplay (display);
    }
    else
    {
        const auto* name = std::getenv ("DISPLAY");
        if (name == nullptr || *name == 0)
            std::fprintf (stderr, "no display: DISPLAY is not set; Sonaplex Pro needs an X server (a desktop session, or Xvfb)\n");
        else
            std::fprintf (stderr, "no display: cannot open the X display \"%s\"; Sonaplex Pro needs an X server (a desktop session, or Xvfb)\n", name);
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &createStandaloneApplication;

    // The message loop is made here, on the thread that will run it, so that the signals are
    // watched from before the window opens; JUCE's own Ctrl+C handler, installed with the loop,
    // is replaced, since it quits without saving the session.
    juce::MessageManager::getInstance();
    const sonaplex::platform::QuitSignals quitSignals (&sonaplex::platform::QuitSignals::askApplicationToQuit);

    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
