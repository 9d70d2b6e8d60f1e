// The stand-alone program's entry. JUCE's own stand-alone window dereferences a missing display
// and crashes when started without an X server (a console, a container, ssh without X
// forwarding); here the display is opened first and its absence explained.

#include <juce_events/juce_events.h>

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
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
