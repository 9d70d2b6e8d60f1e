#pragma once

#include <cstdint>
#include <vector>

namespace editor_test
{
/** The pixels of the screen's area (x, y, width, height) as 0xAARRGGBB rows (alpha 255), read
    through a second connection to $DISPLAY after the server has handled every request; empty
    when there is no display or the area is off the screen. */
std::vector<uint32_t> grabScreen (int x, int y, int width, int height);
} // namespace editor_test
