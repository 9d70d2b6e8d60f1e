#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace corpusmaker
{
/** The check an image passes before it becomes a library's custom thumbnail. */
class CustomThumbnail
{
public:
    /** The only size the library browser draws. */
    static constexpr int sizePixels = 56;

    /** The largest image file looked at; a 56 x 56 PNG is a few kilobytes. */
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

    /**
        Why the image cannot be a custom thumbnail, or nothing when it can: it must be a regular
        file holding a PNG of exactly 56 x 56 pixels. The PNG is decoded through libpng's own error
        handling, so a damaged file is refused, never a crash.
    */
    static std::optional<juce::String> check (const juce::File& image);
};
} // namespace corpusmaker
