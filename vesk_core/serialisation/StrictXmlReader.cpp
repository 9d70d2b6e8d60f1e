/*
 * Reads a file or text in stages and gives up at the first that objects: the size limit, zero
 * bytes and UTF-8, the shape of the markup, then JUCE's parser. readFile goes through readTextFile
 * and parseText, and parseText calls checkText before it builds an XmlDocument. Inside checkText a
 * ShapeScanner moves one cursor through the bytes and keeps the names of open elements on a stack.
 * Problems travel back as a Finding, which describe() turns into a clause for a message.
 */
#include "StrictXmlReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk
{
namespace
{
    using Problem = StrictXmlReader::Problem;
    using Finding = StrictXmlReader::Finding;

    // The phrase can be left out for problems whose description doesn't use it, such as
    // documentType.
    Finding found (Problem problem, std::size_t offset, const juce::String& what = {})
    {
        return {problem, offset, what};
    }

    // RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF. JUCE's own test lets
    // some of these through, and its parser can loop for ever on broken sequences.
    std::size_t findInvalidUtf8 (const unsigned char* bytes, std::size_t length) noexcept
    {
        // Returns the offset of the first byte of the bad sequence, or length when all is well, so
        // callers test the result with "< length".
        std::size_t i = 0;

        while (i < length)
        {
            const auto lead = bytes[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            std::size_t extra = 0;
            std::uint32_t codePoint = 0;

            // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII
            // characters.
            if (lead >= 0xc2 && lead <= 0xdf)
            {
                extra = 1;
                codePoint = lead & 0x1fu;
            }
            else if ((lead & 0xf0) == 0xe0)
            {
                extra = 2;
                codePoint = lead & 0x0fu;
            }
            else if (lead >= 0xf0 && lead <= 0xf4)
            {
                extra = 3;
                codePoint = lead & 0x07u;
            }
            else
            {
                return i;
            }

            // The lead byte and its continuation bytes must all be present. With E2 82 at the very
            // end, two bytes are left and extra is 2, so the sequence is cut short.
            if (length - i <= extra)
                return i;

            for (std::size_t k = 1; k <= extra; ++k)
            {
                const auto next = bytes[i + k];

                if ((next & 0xc0) != 0x80)
                    return i;

                // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC,
                // the euro sign.
                codePoint = (codePoint << 6) | (next & 0x3fu);
            }

            // Some bad values show only once decoded: E0 80 80 gives 0 (overlong), ED A0 80 gives
            // 0xD800 (a surrogate) and F4 90 80 80 gives 0x110000. Two-byte forms need no test,
            // since a lead of 0xc2 already means at least 0x80.
            if ((extra == 2 && (codePoint < 0x800 || (codePoint >= 0xd800 && codePoint <= 0xdfff)))
                || (extra == 3 && (codePoint < 0x10000 || codePoint > 0x10ffff)))
                return i;

            i += extra + 1;
        }

        return length;
    }

    // XML's four whitespace characters. std::isspace would depend on the locale and also take
    // vertical tabs and form feeds.
    bool isSpace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    // JUCE's identifier characters (letters, digits, "_-:."), with any non-ASCII byte left for
    // JUCE's parser to judge. Digits may lead: the store names parameter nodes by number.
    bool isNameByte (char c) noexcept
    {
        // Where char is signed, a non-ASCII byte is negative and would fail the >= 0x80 test
        // without this cast.
        const auto b = (unsigned char) c;
        return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')
               || b == '_' || b == '-' || b == ':' || b == '.' || b >= 0x80;
    }

    // A scan of the whole text against the written shape; stops at the first problem.
    class ShapeScanner
    {
    public:
        ShapeScanner (const char* textToScan, std::size_t lengthToScan, int depthLimit)
            : text (textToScan)
            , length (lengthToScan)
            , maximumDepth (depthLimit)
        {
        }

        Finding scan()
        {
            skipSpace();

            // Text of whitespace alone counts as empty, not as malformed.
            if (atEnd())
                return found (Problem::empty, 0);

            // The character after "<?xml" must end the name; otherwise "<?xml-stylesheet" would
            // pass for the declaration. That one falls through and is reported as a processing
            // instruction. The length test comes first because text[i + 5] may lie past the end.
            if (startsWith ("<?xml") && length - i > 5 && (isSpace (text[i + 5]) || text[i + 5] == '?'))
            {
                if (const auto problem = skipDeclaration(); !problem.isOk())
                    return problem;
            }

            skipSpace();

            if (atEnd())
                return found (Problem::malformed, i, "no root element");

            if (text[i] != '<')
                return found (Problem::malformed, i, "text before the root element");

            // A lone '<' as the last byte has no next character to look at, hence the length test
            // before text[i + 1].
            if (length - i < 2 || !isNameByte (text[i + 1]))
                return classifyOtherMarkup ("a tag without a name");

            if (const auto problem = element(); !problem.isOk())
                return problem;

            skipSpace();

            if (!atEnd())
                return text[i] == '<' ? classifyOtherMarkup ("markup after the root element")
                                      : found (Problem::malformed, i, "text after the root element");

            return {};
        }

    private:
        bool atEnd() const noexcept { return i >= length; }

        void skipSpace() noexcept
        {
            while (!atEnd() && isSpace (text[i]))
                ++i;
        }

        bool startsWith (const char* prefix) const noexcept
        {
            const auto prefixLength = std::strlen (prefix);
            // The subtraction is unsigned, so it relies on i never passing length. Code that moves
            // i by a fixed step must first have checked that those bytes exist.
            return length - i >= prefixLength && std::memcmp (text + i, prefix, prefixLength) == 0;
        }

        Finding skipDeclaration()
        {
            const auto start = i;

            // Starts right after "<?xml", so "<?xml?>" ends at once. In a proper ending the '?' is
            // met first and matches "?>", so a '>' reached by this loop has no '?' before it and
            // is an error.
            for (i += 5; !atEnd(); ++i)
            {
                if (text[i] == '<' || text[i] == '>')
                    return found (Problem::malformed, i, "a broken XML declaration");

                if (startsWith ("?>"))
                {
                    i += 2;
                    return {};
                }
            }

            return found (Problem::malformed, start, "an unfinished XML declaration");
        }

        // Markup that is not an element tag, at i (which holds '<').
        Finding classifyOtherMarkup (const char* otherwise) const
        {
            // Called only once an element tag has been ruled out. The caller's phrase is used when
            // none of the known openings match, as for "< a>".
            if (startsWith ("<!DOCTYPE") || startsWith ("<!ENTITY"))
                return found (Problem::documentType, i);

            if (startsWith ("<?"))
                return found (Problem::processingInstruction, i);

            if (startsWith ("<!--"))
                return found (Problem::unsupportedMarkup, i, "a comment");

            if (startsWith ("<![CDATA["))
                return found (Problem::unsupportedMarkup, i, "a CDATA section");

            return found (Problem::malformed, i, otherwise);
        }

        // Gives the name as offset and length into the text, which avoids a copy. A length of zero
        // means there was no name at i.
        std::pair<std::size_t, std::size_t> readName() noexcept
        {
            const auto start = i;

            while (!atEnd() && isNameByte (text[i]))
                ++i;

            return {start, i - start};
        }

        bool sameName (std::pair<std::size_t, std::size_t> a, std::pair<std::size_t, std::size_t> b) const noexcept
        {
            // Comparing lengths first keeps memcmp within both names and stops "ab" from matching
            // "abc".
            return a.second == b.second && std::memcmp (text + a.first, text + b.first, a.second) == 0;
        }

        // A character reference or one of XML's five named entities, at i (which holds '&'). A
        // numeric one must name a character a string can hold: not zero, no surrogate, at most
        // U+10FFFF (JUCE's parser would take up to 32 bits).
        bool entity() noexcept
        {
            // The semicolon is part of each entry, so "&amp" without one is refused.
            static const char* const named[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};

            for (const auto* name : named)
            {
                if (startsWith (name))
                {
                    i += std::strlen (name);
                    return true;
                }
            }

            if (!startsWith ("&#"))
                return false;

            i += 2;
            // Only a lower-case x marks a hexadecimal reference, as XML demands. In "&#X41;" the X
            // is then read as a decimal digit and refused.
            const auto isHex = !atEnd() && text[i] == 'x';

            if (isHex)
                ++i;

            std::uint32_t codePoint = 0;
            std::size_t digits = 0;

            for (; !atEnd() && text[i] != ';'; ++i, ++digits)
            {
                const auto c = text[i];
                int value = -1;

                if (c >= '0' && c <= '9')
                    value = c - '0';
                else if (isHex && c >= 'a' && c <= 'f')
                    value = c - 'a' + 10;
                else if (isHex && c >= 'A' && c <= 'F')
                    value = c - 'A' + 10;

                // Six hex digits reach 10FFFF and seven decimal ones reach 1114111, the same
                // value. The cap also keeps codePoint from overflowing 32 bits, at the price of
                // refusing longer forms padded with zeros.
                if (value < 0 || digits >= (isHex ? 6u : 7u))
                    return false;

                // For "&#x41;" this gives 4, then 4 * 16 + 1 = 65; for "&#65;" it gives 6, then 6
                // * 10 + 5 = 65.
                codePoint = codePoint * (isHex ? 16u : 10u) + (std::uint32_t) value;
            }

            // Reaching the end means the ';' never came, and zero digits covers "&#;" and "&#x;".
            if (atEnd() || digits == 0 || codePoint == 0 || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            ++i;
            return true;
        }

        // Expects i at the opening quote and leaves it just past the closing one.
        Finding attributeValue()
        {
            if (atEnd())
                return found (Problem::malformed, i, "an unfinished tag");

            if (text[i] == '\'')
                return found (Problem::unsupportedMarkup, i, "a single-quoted attribute value");

            if (text[i] != '"')
                return found (Problem::malformed, i, "an attribute value without quotes");

            // Keeps the place of the opening quote, so a value that never ends is reported where
            // it began and not at the end of the text.
            const auto start = i++;

            while (!atEnd() && text[i] != '"')
            {
                if (text[i] == '<')
                    return found (Problem::malformed, i, "a '<' inside an attribute value");

                if (text[i] == '&')
                {
                    // entity() may stop partway through a bad reference, so the position of its
                    // '&' is saved for the report.
                    const auto at = i;

                    if (!entity())
                        return found (Problem::malformed, at, "an unknown character reference");
                }
                else
                {
                    ++i;
                }
            }

            if (atEnd())
                return found (Problem::malformed, start, "an unfinished attribute value");

            ++i;
            return {};
        }

        // The tag at i (which holds '<' followed by a name); opens or closes an element.
        Finding startTag()
        {
            const auto tagStart = i++;
            const auto name = readName();

            if (name.second == 0)
                return found (Problem::malformed, tagStart, "a tag without a name");

            // Each turn either ends the tag or takes one attribute. Every path moves i forward or
            // returns, so the loop ends.
            for (;;)
            {
                skipSpace();

                if (atEnd())
                    return found (Problem::malformed, tagStart, "an unfinished tag");

                if (text[i] == '>')
                {
                    ++i;

                    // open holds the elements around this one. With a limit of 2, "<a><b><c>" is
                    // refused at c, because a and b are already on the stack.
                    if ((int) open.size() >= maximumDepth)
                        return found (Problem::tooDeep, tagStart, "more than " + juce::String (maximumDepth) + " levels");

                    open.push_back (name);
                    return {};
                }

                if (text[i] == '/')
                {
                    if (length - i < 2 || text[i + 1] != '>')
                        return found (Problem::malformed, i, "a broken tag end");

                    // A self-closing tag has no content to wait for, so its name never goes on the
                    // stack.
                    i += 2;
                    return {};
                }

                const auto attributeStart = i;

                if (readName().second == 0)
                    return found (Problem::malformed, attributeStart, "a bad attribute name");

                skipSpace();

                if (atEnd() || text[i] != '=')
                    return found (Problem::malformed, attributeStart, "an attribute without a value");

                ++i;
                skipSpace();

                if (const auto problem = attributeValue(); !problem.isOk())
                    return problem;
            }
        }

        // Expects i at "</", which the caller has checked. Whitespace is allowed before the '>'
        // but not before the name: "</a >" closes a, while "</ a>" yields an empty name that
        // matches nothing.
        Finding endTag()
        {
            const auto tagStart = i;
            i += 2;
            const auto name = readName();
            skipSpace();

            if (atEnd() || text[i] != '>' || open.empty() || !sameName (name, open.back()))
                return found (Problem::malformed, tagStart, "a closing tag that matches no open element");

            ++i;
            open.pop_back();
            return {};
        }

        // The root element and everything inside it, iteratively (no recursion per level).
        Finding element()
        {
            // An empty stack after a good tag means the root was self-closing, as in "<root/>".
            // The finding returned is then the one that says all is well.
            if (const auto problem = startTag(); !problem.isOk() || open.empty())
                return problem;

            // The loop ends when the root's own closing tag empties the stack. Whatever follows is
            // left for scan() to judge.
            while (!open.empty())
            {
                skipSpace();

                if (atEnd())
                    return found (Problem::malformed, i, "an unclosed element (the text ends early)");

                if (text[i] != '<')
                    return found (Problem::unsupportedMarkup, i, "text between elements");

                if (startsWith ("</"))
                {
                    if (const auto problem = endTag(); !problem.isOk())
                        return problem;
                }
                else if (length - i > 1 && isNameByte (text[i + 1]))
                {
                    if (const auto problem = startTag(); !problem.isOk())
                        return problem;
                }
                else
                {
                    return classifyOtherMarkup ("a tag without a name");
                }
            }

            return {};
        }

        // Borrowed from the caller and not zero-terminated as far as the scanner is concerned; it
        // must outlive the scanner.
        const char* text;
        std::size_t length;
        int maximumDepth;
        std::size_t i = 0;
        // Names of the elements not yet closed, outermost first, as offset and length into text.
        // Its size is the current depth.
        std::vector<std::pair<std::size_t, std::size_t>> open;
    };

    // Owns a descriptor, so each early return in readTextFile closes the file. Copying is barred
    // because two owners would close the same number twice. A negative value, from a failed open,
    // is left alone.
    class FileDescriptor
    {
    public:
        explicit FileDescriptor (int fd) noexcept
            : descriptor (fd)
        {
        }

        ~FileDescriptor()
        {
            if (descriptor >= 0)
                ::close (descriptor);
        }

        int get() const noexcept { return descriptor; }

    private:
        int descriptor;

        JUCE_DECLARE_NON_COPYABLE (FileDescriptor)
    };

    // Meant for modes already known not to be a regular file; anything but a folder gets the
    // collective phrase.
    juce::String describeFileType (mode_t mode)
    {
        return S_ISDIR (mode) ? "a folder" : "a pipe, socket or device";
    }

    juce::String describeSize (std::size_t bytes)
    {
        // One MB here is 1024 * 1024 bytes: 67108864 gives "64.0 MB", while 1000 gives "1000
        // bytes".
        return bytes >= 1024 * 1024 ? juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB"
                                    : juce::String ((juce::int64) bytes) + " bytes";
    }
} // namespace

juce::String StrictXmlReader::Finding::describe() const
{
    const auto at = " at byte " + juce::String ((juce::int64) offset);

    // There is no default case, so compilers that check enum switches can point out a Problem
    // added without a text.
    switch (problem)
    {
        case Problem::none:
            return "nothing is wrong";
        case Problem::notRegularFile:
            // "missing" is a marker set by readTextFile and must be spelt the same in both places.
            // Other phrases fit the sentence, as in "it is a folder, not a regular file".
            return what == "missing" ? juce::String ("it is missing") : "it is " + what + ", not a regular file";
        case Problem::unreadable:
            return "it could not be read (" + what + ")";
        case Problem::tooLarge:
            return "it is larger than " + what;
        case Problem::empty:
            return "it is empty";
        case Problem::binary:
            return "it holds binary data, not text";
        case Problem::notUtf8:
            // The leading space that joins the position to a sentence is dropped inside the
            // brackets.
            return "it is not UTF-8 text (" + at.trimStart() + ")";
        case Problem::documentType:
            return "it holds a document type declaration";
        case Problem::processingInstruction:
            return "it holds a processing instruction after the declaration" + at;
        case Problem::unsupportedMarkup:
            return "it holds " + what + at;
        case Problem::tooDeep:
            // The phrase comes from the scanner: "its elements nest more than 200 levels deep".
            return "its elements nest " + what + " deep";
        case Problem::malformed:
            return "it is not well-formed XML: " + what + at;
    }

    return {};
}

StrictXmlReader::Finding StrictXmlReader::checkText (const char* text, std::size_t length, int maximumDepth)
{
    if (text == nullptr)
        return found (Problem::empty, 0);

    // A length that counts the terminating zero (JUCE's binary wrapper writes one after the
    // text) still reads; a zero byte with text after it does not.
    while (length > 0 && text[length - 1] == 0)
        --length;

    if (length == 0)
        return found (Problem::empty, 0);

    // Looked for before the UTF-8 test, which would accept a zero byte as plain ASCII. Trailing
    // zeros are gone by now, so one found here has text after it.
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
        return found (Problem::binary, (std::size_t) (zero - text));

    if (const auto bad = findInvalidUtf8 (reinterpret_cast<const unsigned char*> (text), length); bad < length)
        return found (Problem::notUtf8, bad);

    return ShapeScanner (text, length, maximumDepth).scan();
}

StrictXmlReader::Outcome StrictXmlReader::parseText (const char* text, std::size_t length, const Limits& limits)
{
    Outcome outcome;

    // The second bound is there because String::fromUTF8 takes its byte count as an int. The
    // message names the smaller bound.
    if (length > limits.maximumBytes || length > (std::size_t) std::numeric_limits<int>::max())
    {
        outcome.finding = found (Problem::tooLarge, 0, describeSize (std::min (limits.maximumBytes, (std::size_t) std::numeric_limits<int>::max())));
        return outcome;
    }

    outcome.finding = checkText (text, length, limits.maximumDepth);

    if (!outcome.finding.isOk())
        return outcome;

    juce::XmlDocument document (juce::String::fromUTF8 (text, (int) length));
    auto element = document.getDocumentElement();

    // An element that comes with a recorded parse error is refused as well, so a partly read tree
    // never reaches the caller.
    if (element == nullptr || document.getLastParseError().isNotEmpty())
    {
        const auto error = document.getLastParseError();
        // JUCE reports its error as text without a byte position, so the offset is simply the
        // text's length.
        outcome.finding = found (Problem::malformed, length, error.isNotEmpty() ? error : juce::String ("no root element"));
        return outcome;
    }

    outcome.element = std::move (element);
    return outcome;
}

StrictXmlReader::Outcome StrictXmlReader::parseText (const juce::String& text, const Limits& limits)
{
    // The pointer belongs to text, which lives through the call, and the byte count leaves out the
    // terminating zero.
    return parseText (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

StrictXmlReader::Finding StrictXmlReader::readTextFile (const juce::File& file, std::size_t maximumBytes, juce::String& text)
{
    // Cleared first, so after a failure the caller holds an empty string and not an older text.
    text = {};
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return found (Problem::notRegularFile, 0, "missing");

    // Checked before opening, and again on what was opened: a pipe or device swapped in
    // between is still refused, and the non-blocking open never waits for a writer.
    struct stat info;

    // stat follows symbolic links, so a link to a regular file is accepted. Failures other than
    // ENOENT, such as a folder that may not be searched, are reported with the system's own
    // message.
    if (::stat (path.toRawUTF8(), &info) != 0)
        return errno == ENOENT ? found (Problem::notRegularFile, 0, "missing") : found (Problem::unreadable, 0, std::strerror (errno));

    if (!S_ISREG (info.st_mode))
        return found (Problem::notRegularFile, 0, describeFileType (info.st_mode));

    // O_CLOEXEC keeps the descriptor from programs started meanwhile, and O_NOCTTY stops a
    // terminal from becoming the controlling one.
    const FileDescriptor fd (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));

    if (fd.get() < 0)
        return found (Problem::unreadable, 0, std::strerror (errno));

    if (::fstat (fd.get(), &info) != 0)
        return found (Problem::unreadable, 0, std::strerror (errno));

    if (!S_ISREG (info.st_mode))
        return found (Problem::notRegularFile, 0, describeFileType (info.st_mode));

    // The sign is tested first, since a negative size would turn into a huge number in the cast.
    if (info.st_size < 0 || (std::uint64_t) info.st_size > maximumBytes)
        return found (Problem::tooLarge, 0, describeSize (maximumBytes));

    // One byte past the limit tells a file that grew while it was read.
    std::string bytes;
    // The spare byte also lets an unchanged file finish without growing the buffer: for 100 bytes
    // the buffer is 101, the first read can take 100 and the next finds the end.
    bytes.resize (std::min ((std::size_t) info.st_size, maximumBytes) + 1);
    std::size_t total = 0;

    for (;;)
    {
        // A full buffer means the file is longer than fstat said. It doubles, say from 101 to 202,
        // up to one byte past the limit; filling that last byte proves the file too large.
        if (total == bytes.size())
        {
            if (bytes.size() > maximumBytes)
                return found (Problem::tooLarge, 0, describeSize (maximumBytes));

            bytes.resize (std::min (bytes.size() * 2, maximumBytes + 1));
        }

        const auto got = ::read (fd.get(), bytes.data() + total, bytes.size() - total);

        // A signal interrupted the read before any data arrived, so it is tried again.
        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return found (Problem::unreadable, total, std::strerror (errno));

        if (got == 0)
            break;

        total += (std::size_t) got;
    }

    if (total > maximumBytes)
        return found (Problem::tooLarge, 0, describeSize (maximumBytes));

    const char* start = bytes.data();

    // The mark has counted towards the size limit, but offsets reported below start after it.
    if (total >= 3 && std::memcmp (start, "\xef\xbb\xbf", 3) == 0)
    {
        start += 3;
        total -= 3;
    }

    // Stricter than checkText: in a file even a trailing zero byte is refused.
    if (const auto* zero = static_cast<const char*> (std::memchr (start, 0, total)))
        return found (Problem::binary, (std::size_t) (zero - start));

    if (const auto bad = findInvalidUtf8 (reinterpret_cast<const unsigned char*> (start), total); bad < total)
        return found (Problem::notUtf8, bad);

    // An empty file gets here too and succeeds with an empty text; it is parseText that then
    // reports it as empty.
    text = juce::String::fromUTF8 (start, (int) total);
    return {};
}

StrictXmlReader::Outcome StrictXmlReader::readFile (const juce::File& file, const Limits& limits)
{
    Outcome outcome;
    juce::String text;
    outcome.finding = readTextFile (file, limits.maximumBytes, text);

    if (!outcome.finding.isOk())
        return outcome;

    // The size and content checks run again here on the string, since parseText doesn't rely on
    // where its text came from.
    return parseText (text, limits);
}
} // namespace vesk
