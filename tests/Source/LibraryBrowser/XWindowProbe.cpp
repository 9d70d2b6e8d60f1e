/*
 * Watches and prods other programs' windows through its own Xlib connection. The constructor opens
 * the display and selects root window events; activation requests then queue up until
 * countActivationRequests drains them into a tally per window. The other methods query the window
 * tree or send made-up events. They hand the display to Xlib unchecked, so isOpen() must be true
 * before they are called.
 */
#include "XWindowProbe.h"

#include <map>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace library_browser::test
{
namespace
{
    // Windows come and go while they are looked at: a vanished one is not a failure of the probe.
    int ignoreErrors (Display*, XErrorEvent*)
    {
        // Xlib's default handler ends the process on such an error; Xlib ignores the value
        // returned here.
        return 0;
    }
} // namespace

struct XWindowProbe::State
{
    Display* display = nullptr;
    Atom activeWindow = 0;
    std::map<unsigned long, int> activations;
};

XWindowProbe::XWindowProbe()
    : state (std::make_unique<State>())
{
    // The handler applies to the whole process, not just to this connection.
    XSetErrorHandler (ignoreErrors);
    state->display = XOpenDisplay (nullptr);

    if (state->display == nullptr)
        return;

    state->activeWindow = XInternAtom (state->display, "_NET_ACTIVE_WINDOW", False);
    XSelectInput (state->display, DefaultRootWindow (state->display), SubstructureNotifyMask);
    // Waits until the server has taken the event selection, so that requests sent after
    // construction are not missed.
    XSync (state->display, False);
}

XWindowProbe::~XWindowProbe()
{
    if (state->display != nullptr)
        XCloseDisplay (state->display);
}

bool XWindowProbe::isOpen() const noexcept
{
    return state->display != nullptr;
}

std::vector<unsigned long> XWindowProbe::findTopLevelWindows (const std::string& name) const
{
    std::vector<unsigned long> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (!XQueryTree (state->display, DefaultRootWindow (state->display), &root, &parent, &children, &count))
        return found;

    for (unsigned int i = 0; i < count; ++i)
    {
        // JUCE writes the name as UTF8_STRING, which XFetchName does not return.
        XTextProperty property{};
        XWindowAttributes attributes{};

        if (XGetWMName (state->display, children[i], &property) && property.value != nullptr)
        {
            const std::string windowName (reinterpret_cast<const char*> (property.value), property.nitems);

            // Windows that exist but are not mapped are left out.
            if (name == windowName && XGetWindowAttributes (state->display, children[i], &attributes) && attributes.map_state == IsViewable)
                found.push_back (children[i]);

            // The caller owns the property's value, so it is freed whether or not the name
            // matched.
            XFree (property.value);
        }
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

int XWindowProbe::countActivationRequests (unsigned long window)
{
    // Brings in events the server has already sent, so the loop below sees them.
    XSync (state->display, False);

    // XNextEvent blocks on an empty queue; asking XPending first prevents that.
    while (XPending (state->display) > 0)
    {
        XEvent event;
        XNextEvent (state->display, &event);

        if (event.type == ClientMessage && event.xclient.message_type == state->activeWindow)
            ++state->activations[event.xclient.window];
    }

    // A window never named in a request gets a fresh entry of 0.
    return state->activations[window];
}

void XWindowProbe::askToClose (unsigned long window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (state->display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (state->display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window.
    XSendEvent (state->display, window, False, NoEventMask, &event);
    XSync (state->display, False);
}

void XWindowProbe::sendLeftClick (unsigned long window, int x, int y)
{
    for (const auto type : {ButtonPress, ButtonRelease})
    {
        XEvent event{};
        auto& button = event.xbutton;
        button.type = type;
        button.window = window;
        button.root = DefaultRootWindow (state->display);
        button.time = CurrentTime;
        button.x = x;
        button.y = y;
        // X reports the buttons held just before the event: none for the press, the left one for
        // the release.
        button.state = type == ButtonRelease ? Button1Mask : 0;
        button.button = Button1;
        button.same_screen = True;
        XSendEvent (state->display, window, False, ButtonPressMask | ButtonReleaseMask, &event);
    }

    XSync (state->display, False);
}
} // namespace library_browser::test
