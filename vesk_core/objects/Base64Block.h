#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** JUCE's own base-64 form of a byte block ("<byte count>.<6-bit characters>"), checked before
    anything is allocated: the count must be plain digits, within a limit, and match the text. */
struct Base64Block
{
    /** The text of a block, as juce::MemoryBlock::toBase64Encoding writes it. */
    static juce::String encode (const juce::MemoryBlock& block);

    /** Decodes text into out when it is well formed and holds at most maxBytes bytes; otherwise
        leaves out empty and says why. */
    static juce::Result decode (const juce::String& text, size_t maxBytes, juce::MemoryBlock& out);
};
} // namespace vesk
