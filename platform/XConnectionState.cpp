// Xlib's private display structure: its flags are the only place that says an I/O error has been
// raised on a connection (set before the handler that ends the process is called), and its
// socket is read without the display's lock, which the thread that met the error keeps.
#include <X11/Xlibint.h>

#include <poll.h>

#include "DisplayConnection.h"

namespace sonaplex::platform
{
bool isXConnectionLost (const void* display) noexcept
{
    if (display == nullptr)
        return false;

    const auto* connection = static_cast<const struct _XDisplay*> (display);

    if ((connection->flags & XlibDisplayIOError) != 0)
        return true;

    // The server's end closed: the socket hangs up, whatever Xlib has read of it so far.
    pollfd socket{connection->fd, 0, 0};
    return ::poll (&socket, 1, 0) == 1 && (socket.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}
} // namespace sonaplex::platform
