#include "DialogTextLayout.h"

#include <string>
#include <string_view>

namespace vesk
{
const juce::String DialogTextLayout::ellipsis ("...");

namespace
{
    using Text = std::u32string;

    constexpr char32_t noBreakSpace = 0x00a0;

    // Kept free at the line's ends, so that no glyph of a path that fills its line is clipped.
    constexpr float edgeMargin = 2.0f;

    // What may stand before a path at the start of a word, and what may follow it at the end of
    // its word without belonging to it.
    constexpr std::u32string_view openingMarks = U"\"'([{\u201c\u2018";
    constexpr std::u32string_view closingMarks = U"\"')]}.,;:!?\u201d\u2019";

    bool isSpace (char32_t c) noexcept
    {
        return juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) c);
    }

    bool isOneOf (std::u32string_view marks, char32_t c) noexcept
    {
        return marks.find (c) != std::u32string_view::npos;
    }

    Text toText (const juce::String& s)
    {
        Text text;

        for (auto p = s.getCharPointer(); !p.isEmpty();)
            text.push_back ((char32_t) p.getAndAdvance());

        return text;
    }

    juce::String toString (const Text& text, size_t start, size_t end)
    {
        juce::String s;
        s.preallocateBytes (end - start);

        for (auto i = start; i < end; ++i)
            s += (juce::juce_wchar) text[i];

        return s;
    }

    float widthOf (const juce::Font& font, const juce::String& s)
    {
        return font.getStringWidthFloat (s);
    }

    // A path begins at "/" or "~/" that opens a word (after opening marks) and has more after it.
    bool startsPath (const Text& text, size_t i)
    {
        const auto isSlash = text[i] == U'/';
        const auto isHome = text[i] == U'~' && i + 1 < text.size() && text[i + 1] == U'/';
        const auto next = i + (isHome ? 2 : 1);

        if (!(isSlash || isHome) || next >= text.size() || isSpace (text[next]))
            return false;

        auto before = i;

        while (before > 0 && isOneOf (openingMarks, text[before - 1]))
            --before;

        return before == 0 || isSpace (text[before - 1]);
    }

    size_t endOfWord (const Text& text, size_t i)
    {
        while (i < text.size() && !isSpace (text[i]))
            ++i;

        return i;
    }

    // Names may hold spaces ("Sonaplex Libraries"). A quoted path runs to its closing quote on
    // the same line. Any other runs on across single spaces to the last word that holds a
    // separator, past at most a few words without one (any number when it starts its line), and
    // never past a word that ends a clause or opens a bracket.
    size_t endOfPath (const Text& text, size_t start)
    {
        if (start > 0 && (text[start - 1] == U'"' || text[start - 1] == U'\u201c'))
        {
            const auto closing = text[start - 1] == U'"' ? U'"' : U'\u201d';

            for (auto i = start; i < text.size() && text[i] != U'\n' && text[i] != U'\r'; ++i)
                if (text[i] == closing)
                    return i;
        }

        // A path that starts its line may run to the line's last separator: a line that names a
        // path rarely says more.
        auto lineStart = start;

        while (lineStart > 0 && isOneOf (openingMarks, text[lineStart - 1]))
            --lineStart;

        const auto startsLine = lineStart == 0 || text[lineStart - 1] == U'\n' || text[lineStart - 1] == U'\r';
        const auto maximumWordsWithoutSeparator = startsLine ? (int) text.size() : 4;
        auto end = endOfWord (text, start);
        auto next = end;
        auto wordsWithoutSeparator = 0;

        while (next + 1 < text.size() && text[next] == U' ' && !isSpace (text[next + 1]))
        {
            const auto wordStart = next + 1;
            next = endOfWord (text, wordStart);

            if (text.find (U'/', wordStart) < next)
            {
                end = next;
                wordsWithoutSeparator = 0;
            }
            else if (++wordsWithoutSeparator > maximumWordsWithoutSeparator || isOneOf (closingMarks, text[next - 1]) || isOneOf (openingMarks, text[wordStart]))
            {
                break;
            }
        }

        return end;
    }

    juce::String withoutBreaks (const juce::String& path)
    {
        return path.replaceCharacter (' ', (juce::juce_wchar) noBreakSpace);
    }

    juce::String cutInTheMiddle (const juce::String& name, const juce::Font& font, float maxWidth)
    {
        for (auto kept = name.length() - 1; kept > 0; --kept)
        {
            const auto candidate = name.substring (0, (kept + 1) / 2) + DialogTextLayout::ellipsis + name.substring (name.length() - kept / 2);

            if (widthOf (font, candidate) <= maxWidth)
                return candidate;
        }

        return DialogTextLayout::ellipsis;
    }

    juce::String fitPathsIn (const juce::String& piece, const juce::Font& font, float lineWidth)
    {
        const auto text = toText (piece);
        juce::String out;
        size_t copied = 0;

        for (size_t i = 0; i < text.size(); ++i)
        {
            if (!startsPath (text, i))
                continue;

            const auto wordStart = [&]
            {
                auto s = i;

                while (s > 0 && !isSpace (text[s - 1]))
                    --s;

                return s;
            }();

            auto pathEnd = endOfPath (text, i);
            const auto end = endOfWord (text, pathEnd);
            const auto isQuoted = pathEnd < end;

            while (!isQuoted && pathEnd > i + 1 && isOneOf (closingMarks, text[pathEnd - 1]))
                --pathEnd;

            // The path and the marks around it are one word of the layout: together they fit.
            const auto before = toString (text, wordStart, i);
            const auto after = toString (text, pathEnd, end);
            const auto room = lineWidth - widthOf (font, before) - widthOf (font, after) - edgeMargin;

            out << toString (text, copied, i) << withoutBreaks (DialogTextLayout::shortenPath (toString (text, i, pathEnd), font, room)) << after;
            copied = end;
            i = end;
        }

        return out + toString (text, copied, text.size());
    }
} // namespace

juce::String DialogTextLayout::shortenPath (const juce::String& path, const juce::Font& font, float maxWidth)
{
    if (widthOf (font, path) <= maxWidth)
        return path;

    const auto root = path.startsWithChar ('/') ? juce::String ("/") : juce::String();
    const auto trailing = path.endsWithChar ('/') && path.length() > 1 ? juce::String ("/") : juce::String();
    juce::StringArray parts;
    parts.addTokens (path.substring (root.length(), path.length() - trailing.length()), "/", {});
    const auto n = parts.size();

    const auto candidate = [&] (int head, int tail)
    {
        const auto start = head > 0 ? root + parts.joinIntoString ("/", 0, head) + "/" : juce::String();
        return start + ellipsis + "/" + parts.joinIntoString ("/", n - tail, tail) + trailing;
    };

    const auto fits = [&] (int head, int tail)
    { return widthOf (font, candidate (head, tail)) <= maxWidth; };

    // The file and the folders just above it say most; then the start shows where it lies.
    for (const auto head : {1, 0})
    {
        if (n < head + 2 || !fits (head, 1))
            continue;

        auto tail = 1;

        while (head + tail + 1 < n && fits (head, tail + 1))
            ++tail;

        auto firstParts = head;

        while (firstParts > 0 && firstParts + tail + 1 < n && fits (firstParts + 1, tail))
            ++firstParts;

        return candidate (firstParts, tail);
    }

    return cutInTheMiddle (n > 0 ? parts[n - 1] + trailing : path, font, maxWidth);
}

juce::AttributedString DialogTextLayout::fitPaths (const juce::AttributedString& text, float lineWidth)
{
    const auto whole = text.getText();

    if (text.getNumAttributes() == 0 || !whole.containsChar ('/'))
        return text;

    juce::AttributedString fitted;
    fitted.setJustification (text.getJustification());
    fitted.setWordWrap (text.getWordWrap());
    fitted.setReadingDirection (text.getReadingDirection());
    fitted.setLineSpacing (text.getLineSpacing());

    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        const auto& attribute = text.getAttribute (i);
        const auto piece = whole.substring (attribute.range.getStart(), attribute.range.getEnd());
        fitted.append (fitPathsIn (piece, attribute.font, lineWidth), attribute.font, attribute.colour);
    }

    return fitted;
}

void DialogTextLayout::layOut (juce::TextLayout& layout, const juce::AttributedString& text, float width, float maxHeight)
{
    layout.createLayout (fitPaths (text, width), width, maxHeight);
}

void DialogTextLayout::draw (juce::Graphics& g, const juce::AttributedString& text, juce::Rectangle<float> area)
{
    juce::TextLayout layout;
    layOut (layout, text, area.getWidth());
    layout.draw (g, area);
}
} // namespace vesk
