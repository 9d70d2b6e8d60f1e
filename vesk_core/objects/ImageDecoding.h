#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** Decodes PNG and JPEG pictures through libpng's and libjpeg's own error handling, so damaged
    or truncated data fails cleanly (JUCE's loaders on this platform cannot recover from a codec
    error). GIF is refused: JUCE's GIF reader crashes on damaged files. Dimensions are checked against the given limits before any
    pixel memory is allocated. */
struct ImageDecoding
{
    /** The picture in the bytes, or a null image with the reason in result. */
    static juce::Image decode (const void* data, size_t numBytes, int maxDimension, juce::int64 maxPixels, juce::Result& result);
};
} // namespace vesk
