#pragma once

#include <memory>
#include <string>
#include <vector>

namespace library_browser::test
{
/** A second connection to the X display that looks at other programs' windows: their top-level
    windows by name, the activation requests sent for them (what a window manager would act on;
    with none running, the request is all there is to see), a polite close and a click. */
class XWindowProbe
{
public:
    /** Connects to $DISPLAY and starts watching the root window; isOpen() tells whether it could. */
    XWindowProbe();
    ~XWindowProbe();

    bool isOpen() const noexcept;

    /** The top-level windows whose name is exactly name. */
    std::vector<unsigned long> findTopLevelWindows (const std::string& name) const;

    /** Reads the events that arrived; returns how many activation requests named the window so far. */
    int countActivationRequests (unsigned long window);

    /** Asks the window to close as its close button would (WM_DELETE_WINDOW). */
    void askToClose (unsigned long window);

    /** Sends the window a left button's press and release at (x, y) in it, and waits until the
        server has passed them on. */
    void sendLeftClick (unsigned long window, int x, int y);

private:
    struct State;
    std::unique_ptr<State> state;
};
} // namespace library_browser::test
