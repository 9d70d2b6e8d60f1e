#include "Base64Block.h"

namespace vesk
{
namespace
{
    const char* const alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
} // namespace

juce::String Base64Block::encode (const juce::MemoryBlock& block)
{
    return block.toBase64Encoding();
}

juce::Result Base64Block::decode (const juce::String& text, size_t maxBytes, juce::MemoryBlock& out)
{
    out.reset();

    const auto trimmed = text.trim();
    const auto dot = trimmed.indexOfChar ('.');

    if (dot <= 0)
        return juce::Result::fail ("not base-64 data: no byte count");

    const auto countText = trimmed.substring (0, dot);

    // JUCE's own parser would overflow on a long count and then allocate whatever came out.
    if (!countText.containsOnly ("0123456789") || countText.length() > 15)
        return juce::Result::fail ("not base-64 data: bad byte count");

    const auto numBytes = (juce::uint64) countText.getLargeIntValue();

    // JUCE's decoder counts bits in an int, which caps what it can decode at 256 MB.
    if (numBytes > juce::jmin (maxBytes, (size_t) 256 * 1024 * 1024))
        return juce::Result::fail ("base-64 data too large: " + countText + " bytes");

    const auto payload = trimmed.substring (dot + 1);

    if ((juce::uint64) payload.length() != (numBytes * 8 + 5) / 6)
        return juce::Result::fail ("base-64 data truncated or padded");

    if (!payload.containsOnly (alphabet))
        return juce::Result::fail ("not base-64 data: bad character");

    if (!out.fromBase64Encoding (trimmed) || out.getSize() != numBytes)
    {
        out.reset();
        return juce::Result::fail ("not base-64 data");
    }

    return juce::Result::ok();
}
} // namespace vesk
