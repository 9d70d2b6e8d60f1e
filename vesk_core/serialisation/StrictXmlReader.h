#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace vesk
{
/** Reads XML of the one shape the framework writes (settings file, presets, host state) and
    refuses everything else before JUCE's parser sees it: an optional leading declaration, then
    one element tree whose attributes are double-quoted, with only whitespace between tags; no
    document type, processing instruction, comment, CDATA section or text. Any thread; no state. */
class StrictXmlReader
{
public:
    /** Why a file or text was refused. */
    enum class Problem
    {
        none,
        notRegularFile,
        unreadable,
        tooLarge,
        empty,
        binary,
        notUtf8,
        documentType,
        processingInstruction,
        unsupportedMarkup,
        tooDeep,
        malformed
    };

    /** Bounds on what is read. */
    struct Limits
    {
        /** The longest text (or file) read; longer ones are refused unread. */
        std::size_t maximumBytes = 64u * 1024u * 1024u;
        /** The deepest element nesting read. */
        int maximumDepth = 200;
    };

    /** What a check found: the problem, where (a byte offset into the text) and a short phrase
        naming what was seen there, e.g. "a comment". */
    struct Finding
    {
        Problem problem = Problem::none;
        std::size_t offset = 0;
        juce::String what;

        /** True when nothing was wrong. */
        bool isOk() const noexcept { return problem == Problem::none; }

        /** One clause saying what was wrong, e.g. "it holds a comment at byte 12". */
        juce::String describe() const;
    };

    /** A read: the document element, or null and what was wrong. */
    struct Outcome
    {
        std::unique_ptr<juce::XmlElement> element;
        Finding finding;

        /** True when an element was read. */
        bool wasOk() const noexcept { return element != nullptr; }
    };

    /** Checks that text (length bytes: UTF-8 without a zero byte, save trailing ones) has the
        written shape, with elements nested at most maximumDepth deep. One iterative pass. */
    static Finding checkText (const char* text, std::size_t length, int maximumDepth);

    /** Checks the text against the limits and the shape, then parses it. */
    static Outcome parseText (const char* text, std::size_t length, const Limits& limits);

    /** parseText on a string's UTF-8 bytes. */
    static Outcome parseText (const juce::String& text, const Limits& limits);

    /** Reads a regular file of at most maximumBytes as UTF-8 text (a leading byte-order mark is
        dropped). Special files are refused without blocking: they are opened non-blocking and
        checked before a byte is read. */
    static Finding readTextFile (const juce::File& file, std::size_t maximumBytes, juce::String& text);

    /** readTextFile, then parseText. */
    static Outcome readFile (const juce::File& file, const Limits& limits);
};
} // namespace vesk
