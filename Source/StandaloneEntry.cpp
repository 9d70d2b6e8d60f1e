// The stand-alone program's entry. JUCE's own stand-alone window dereferences a missing display
// and crashes when started without an X server (a console, a container, ssh without X
// forwarding); here the display is opened first and its absence explained. A logout, a shutdown
// or Ctrl+C (SIGTERM, SIGHUP, SIGINT) ends the program as its close button does, so the session
// and the settings are written: by default those signals would end it on the spot. The session
// lives beside the settings, under XDG_CONFIG_HOME: JUCE's own stand-alone application keeps it
// in ~/.config whatever that variable says, writes over a session it cannot read and says nothing
// when it cannot write one.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <Source/LibraryBrowser/LibraryViewUIComponent.h>
#include <platform/NativePathChooser.h>
#include <platform/QuitSignals.h>
#include <platform/StandaloneSessionFile.h>
#include <vesk_core/utils/ErrorRecord.h>
#include <vesk_core/utils/ErrorReporter.h>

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
// JUCE's stand-alone window, whose own close button works while a dialog is open too.
class StandaloneWindow final : public juce::StandaloneFilterWindow
{
public:
    StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings)
        : juce::StandaloneFilterWindow (title, background, settings, false)
        , closePress (*this)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (&closePress);
    }

    ~StandaloneWindow() override
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (&closePress);
    }

    void closeButtonPressed() override
    {
        // A chooser left open would hold a voice on the library it waits on in the saved session:
        // its asker settles that first.
        sonaplex::platform::NativePathChooser::closeEveryQuestion();
        LibraryViewUIComponent::settleWaitingChoices();
        juce::StandaloneFilterWindow::closeButtonPressed();
    }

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

    ClosePress closePress;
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
        session = std::make_unique<sonaplex::platform::StandaloneSessionFile> (sonaplex::platform::takeStandaloneSessionFile(), [] (const juce::String& message)
                                                                               { vesk::reportError (vesk::ErrorSeverity::error, juce::String (__LINE__), __FILE__, message); });

        window = std::make_unique<StandaloneWindow> (getApplicationName(),
                                                     juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                     session.get());
        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        if (session != nullptr)
            session->saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        sonaplex::platform::NativePathChooser::closeEveryQuestion();
        LibraryViewUIComponent::settleWaitingChoices();
        if (window != nullptr)
            window->pluginHolder->savePluginState();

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
    std::unique_ptr<sonaplex::platform::StandaloneSessionFile> session;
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
