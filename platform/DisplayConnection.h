#pragma once

namespace sonaplex::platform
{
/** Whether JUCE's connection to the X server is lost: the server has closed it (gone, or the
    connection broken), or Xlib has raised its I/O error on it. Xlib ends the process from inside
    the call that met the error, holding that display's lock on that thread for good, and every
    other thread's next X call meets the error too and calls exit(): whatever waits for another
    thread's X work then (an OpenGL context's detaching waits for its rendering thread) waits for
    ever. False without a display. Any thread; it takes no lock and does not wait. */
bool isDisplayConnectionLost() noexcept;

/** The same for one display (a Display*). */
bool isXConnectionLost (const void* display) noexcept;
} // namespace sonaplex::platform
