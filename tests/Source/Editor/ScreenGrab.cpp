/*
 * Copies a rectangle of the default root window into a row-by-row vector, over an X connection
 * opened and closed within the one call.
 */
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace editor_test
{
std::vector<uint32_t> grabScreen (int x, int y, int width, int height)
{
    std::vector<uint32_t> pixels;
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return pixels;

    XSync (display, False);
    const auto root = DefaultRootWindow (display);

    if (XImage* image = XGetImage (display, root, x, y, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap))
    {
        pixels.reserve ((size_t) width * (size_t) height);

        // The pixel at (column, row) lands at row * width + column: in a grab 100 wide, (5, 2) is
        // element 205. Bits above the low 24 are replaced by alpha 255, so 0x00123456 becomes
        // 0xff123456.
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back (0xff000000u | (uint32_t) (XGetPixel (image, column, row) & 0xffffffu));

        // The image is the caller's to free, once the last XGetPixel has read it.
        XDestroyImage (image);
    }

    XCloseDisplay (display);
    return pixels;
}
} // namespace editor_test
