// The stand-alone program's entry. JUCE's own stand-alone window dereferences a missing display
// and crashes when started without an X server (a console, a container, ssh without X
// forwarding); here the display is opened first and its absence explained. A logout, a shutdown
// or Ctrl+C (SIGTERM, SIGHUP, SIGINT) ends the program as its close button does, so the session
// and the settings are written: by default those signals would end it on the spot.

#include <juce_events/juce_events.h>
#include <platform/QuitSignals.h>

#include <cstdio>
#include <cstdlib>

// Xlib's declarations, named here so that none of its macros reach JUCE's headers.
extern "C"
{
    struct _XDisplay;
    _XDisplay* XOpenDisplay (const char* displayName);
    int XCloseDisplay (_XDisplay* display);
}

// Defined by JUCE's stand-alone wrapper: makes the stand-alone application object.
juce::JUCEApplicationBase* juce_CreateApplication();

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

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;

    // The message loop is made here, on the thread that will run it, so that the signals are
    // watched from before the window opens; JUCE's own Ctrl+C handler, installed with the loop,
    // is replaced, since it quits without saving the session.
    juce::MessageManager::getInstance();
    const sonaplex::platform::QuitSignals quitSignals (&sonaplex::platform::QuitSignals::askApplicationToQuit);

    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
