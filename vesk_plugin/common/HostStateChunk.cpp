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

    // The tree of a chunk, or nothing with the reason (a clause that follows "The plug-in state
    // the host restored") in problem.
    std::optional<juce::ValueTree> readOrExplain (const void* data, int sizeInBytes, juce::String& problem)
    {
        const auto size = (std::size_t) sizeInBytes;

        if (size < binaryXmlHeaderBytes)
        {
            problem = "could not be read: it is " + juce::String (sizeInBytes) + (sizeInBytes == 1 ? " byte" : " bytes") + " long, too short for a state";
            return std::nullopt;
        }

        if (size > HostStateChunk::maximumBytes)
        {
            problem = "could not be read: it is " + juce::String (sizeInBytes) + " bytes long, more than the " + juce::String ((juce::uint64) HostStateChunk::maximumBytes) + " bytes a state may be";
            return std::nullopt;
        }

        const auto* bytes = static_cast<const char*> (data);

        if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        {
            problem = "could not be read: it is not in the form the plug-in saves its state in";
            return std::nullopt;
        }

        const auto textLength = (std::size_t) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (textLength > size - binaryXmlHeaderBytes)
        {
            const auto following = (juce::uint64) (size - binaryXmlHeaderBytes);
            problem = "could not be read: it gives its text as " + juce::String ((juce::uint64) textLength) + (textLength == 1 ? " byte" : " bytes") + " long, but only "
                      + juce::String (following) + (following == 1 ? " follows" : " follow");
            return std::nullopt;
        }

        // JUCE's XML parser can loop for ever on broken UTF-8; what we write is always valid.
        if (!juce::CharPointer_UTF8::isValidString (bytes + binaryXmlHeaderBytes, (int) textLength))
        {
            problem = "could not be read: its text is not UTF-8";
            return std::nullopt;
        }

        // JUCE's XML parser recurses once per nesting level (a chunk nested deeply enough would
        // overflow the host thread's stack) and loops for ever on some unterminated constructs.
        if (const auto finding = StrictXmlReader::checkText (bytes + binaryXmlHeaderBytes, textLength, HostStateChunk::maximumDepth); !finding.isOk())
        {
            problem = "could not be read: " + finding.describe();
            return std::nullopt;
        }

        // Every element costs the message thread work when the tree is applied, and again when it
        // is replaced: a state of millions would hold the host for seconds, then for a minute.
        if (const auto elements = HostStateChunk::countElements (bytes + binaryXmlHeaderBytes, textLength); elements > HostStateChunk::maximumElements)
        {
            problem = "holds " + juce::String (elements) + " elements, more than the " + juce::String (HostStateChunk::maximumElements) + " a state may hold";
            return std::nullopt;
        }

        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

        if (xml == nullptr)
        {
            problem = "could not be read: its text is not XML";
            return std::nullopt;
        }

        if (!xml->hasTagName (currentType.toString()))
        {
            problem = "could not be read: its outermost element is \"" + xml->getTagName() + "\", not \"" + currentType.toString() + "\"";
            return std::nullopt;
        }

        auto tree = juce::ValueTree::fromXml (*xml);

        if (!tree.isValid())
        {
            problem = "could not be read: its elements make no state";
            return std::nullopt;
        }

        dropBrokenParameterValues (tree);
        return tree;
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
    // Nothing to restore is no fault: hosts hand over empty states of new sessions.
    if (data == nullptr || sizeInBytes <= 0)
        return std::nullopt;

    juce::String problem;
    auto tree = readOrExplain (data, sizeInBytes, problem);

    if (!tree.has_value())
        reportError (2, "0", "vesk_plugin/common/HostStateChunk", "The plug-in state the host restored " + problem + ". It was not loaded; the plug-in keeps its current settings.");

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
