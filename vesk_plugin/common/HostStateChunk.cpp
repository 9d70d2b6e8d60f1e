#include "HostStateChunk.h"

#include <vesk_core/serialisation/StrictXmlReader.h>
#include <vesk_core/serialisation/ValueTreeSerialisation.h>
#include <vesk_core/utils/ErrorReporter.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace vesk
{
namespace
{
    // JUCE's binary XML wrapper: this magic number and the text's length, little-endian, then the text.
    constexpr std::uint32_t binaryXmlMagic = 0x21324356;
    constexpr std::size_t binaryXmlHeaderBytes = 8;

    const juce::Identifier currentType{"current"};

    bool isNumberText (const juce::String& text)
    {
        const auto trimmed = text.trim();
        return trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789+-.eE");
    }

    // Parameter values steer the audio engine: a value that is no finite number is removed, so
    // that the slot's default takes its place when the tree is applied.
    void dropBrokenParameterValues (juce::ValueTree current)
    {
        const juce::Identifier valueKey{"value"};
        const auto params = current.getChildWithName ("params");

        for (auto slot : params)
        {
            auto valueNode = slot.getChildWithName (valueKey);

            if (!valueNode.hasProperty (valueKey))
                continue;

            const auto& value = valueNode.getProperty (valueKey);
            const auto number = value.isString() ? (isNumberText (value.toString()) ? value.toString().getDoubleValue() : NAN)
                                                 : (value.isDouble() || value.isInt() || value.isInt64() || value.isBool() ? (double) value : NAN);

            if (!std::isfinite (number))
                valueNode.removeProperty (valueKey, nullptr);
        }
    }
} // namespace

juce::MemoryBlock HostStateChunk::write (const juce::ValueTree& current)
{
    return current.isValid() ? writeSerialised (serializeValueTree (current)) : juce::MemoryBlock();
}

juce::MemoryBlock HostStateChunk::writeSerialised (const juce::ValueTree& serialisedCurrent)
{
    juce::MemoryBlock chunk;

    if (!serialisedCurrent.isValid())
        return chunk;

    if (const auto xml = serialisedCurrent.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, chunk);

    return chunk;
}

std::optional<juce::ValueTree> HostStateChunk::read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < (int) binaryXmlHeaderBytes || (std::size_t) sizeInBytes > maximumBytes)
        return std::nullopt;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return std::nullopt;

    const auto textLength = (std::size_t) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (textLength > (std::size_t) sizeInBytes - binaryXmlHeaderBytes)
        return std::nullopt;

    // JUCE's XML parser can loop for ever on broken UTF-8; what we write is always valid.
    if (!juce::CharPointer_UTF8::isValidString (bytes + binaryXmlHeaderBytes, (int) textLength))
        return std::nullopt;

    // JUCE's XML parser recurses once per nesting level (a chunk nested deeply enough would
    // overflow the host thread's stack) and loops for ever on some unterminated constructs.
    if (!StrictXmlReader::checkText (bytes + binaryXmlHeaderBytes, textLength, maximumDepth).isOk())
        return std::nullopt;

    // Every element costs the message thread work when the tree is applied, and again when it
    // is replaced: a state of millions would hold the host for seconds, then for a minute.
    if (const auto elements = countElements (bytes + binaryXmlHeaderBytes, textLength); elements > maximumElements)
    {
        reportError (2, "0", "vesk_plugin/common/HostStateChunk", "The plug-in state the host restored holds " + juce::String (elements) + " elements, more than the " + juce::String (maximumElements) + " a state may hold. It was not loaded; the plug-in keeps its current settings.");
        return std::nullopt;
    }

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || !xml->hasTagName (currentType.toString()))
        return std::nullopt;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (!tree.isValid())
        return std::nullopt;

    dropBrokenParameterValues (tree);
    return tree;
}

// Text the strict reader accepted holds no comment, CDATA section or DOCTYPE, and no '<'
// inside an attribute value: every '<' but a closing tag's and the declaration's opens an element.
int HostStateChunk::countElements (const char* text, std::size_t length) noexcept
{
    int count = 0;

    for (std::size_t i = 0; i < length && text[i] != 0; ++i)
        if (text[i] == '<' && i + 1 < length && text[i + 1] != '/' && text[i + 1] != '?' && text[i + 1] != '!')
            ++count;

    return count;
}
} // namespace vesk
