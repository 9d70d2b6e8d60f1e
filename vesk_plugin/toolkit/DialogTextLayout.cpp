#include "DialogTextLayout.h"

#include "DialogPathShortening.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk
{
const juce::String DialogTextLayout::ellipsis (DialogPathShortening::ellipsis);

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

    // A path of one attribute's piece of the text: where it stands, where the marks closing its
    // word end, and the room the line leaves it beside them.
    struct PathInText
    {
        int attribute = 0;
        size_t start = 0, end = 0, wordEnd = 0;
        juce::String path;
        juce::Font font;
        float room = 0.0f;
    };

    void findPaths (const Text& text, int attribute, const juce::Font& font, float lineWidth, std::vector<PathInText>& found)
    {
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (!startsPath (text, i))
                continue;

            auto wordStart = i;

            while (wordStart > 0 && !isSpace (text[wordStart - 1]))
                --wordStart;

            auto pathEnd = endOfPath (text, i);
            const auto end = endOfWord (text, pathEnd);
            const auto isQuoted = pathEnd < end;

            while (!isQuoted && pathEnd > i + 1 && isOneOf (closingMarks, text[pathEnd - 1]))
                --pathEnd;

            // The path and the marks around it are one word of the layout: together they fit.
            PathInText path;
            path.attribute = attribute;
            path.start = i;
            path.end = pathEnd;
            path.wordEnd = end;
            path.path = toString (text, i, pathEnd);
            path.font = font;
            path.room = lineWidth - widthOf (font, toString (text, wordStart, i)) - widthOf (font, toString (text, pathEnd, end)) - edgeMargin;
            found.push_back (std::move (path));
            i = end;
        }
    }

} // namespace

juce::StringArray DialogTextLayout::shortenPath (const juce::String& path, const juce::Font& font, float lineWidth, const DialogPathFolders& folders)
{
    return DialogPathShortening ({{path, font, lineWidth}}, folders).shorten().front();
}

juce::AttributedString DialogTextLayout::fitPaths (const juce::AttributedString& text, float lineWidth, const DialogPathFolders& folders)
{
    const auto whole = text.getText();

    if (text.getNumAttributes() == 0 || !whole.containsChar ('/'))
        return text;

    std::vector<Text> pieces;
    std::vector<PathInText> found;

    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        const auto& attribute = text.getAttribute (i);
        pieces.push_back (toText (whole.substring (attribute.range.getStart(), attribute.range.getEnd())));
        findPaths (pieces.back(), i, attribute.font, lineWidth, found);
    }

    if (found.empty())
        return text;

    // All paths of the text at once: two paths shortened apart could look alike.
    std::vector<DialogPathShortening::Request> requests;

    for (const auto& path : found)
        requests.push_back ({path.path, path.font, path.room});

    const auto shortened = DialogPathShortening (requests, folders).shorten();

    juce::AttributedString fitted;
    fitted.setJustification (text.getJustification());
    fitted.setWordWrap (text.getWordWrap());
    fitted.setReadingDirection (text.getReadingDirection());
    fitted.setLineSpacing (text.getLineSpacing());
    size_t next = 0;

    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        const auto& attribute = text.getAttribute (i);
        const auto& piece = pieces[(size_t) i];
        juce::String out;
        size_t copied = 0;

        for (; next < found.size() && found[next].attribute == i; ++next)
        {
            const auto& path = found[next];
            out << toString (piece, copied, path.start) << withoutBreaks (shortened[next].joinIntoString ("\n")) << toString (piece, path.end, path.wordEnd);
            copied = path.wordEnd;
        }

        fitted.append (out + toString (piece, copied, piece.size()), attribute.font, attribute.colour);
    }

    return fitted;
}

void DialogTextLayout::layOut (juce::TextLayout& layout, const juce::AttributedString& text, float width, float maxHeight, const DialogPathFolders& folders)
{
    layout.createLayout (fitPaths (text, width, folders), width, maxHeight);
}

void DialogTextLayout::draw (juce::Graphics& g, const juce::AttributedString& text, juce::Rectangle<float> area, const DialogPathFolders& folders)
{
    juce::TextLayout layout;
    layOut (layout, text, area.getWidth(), 1.0e7f, folders);
    layout.draw (g, area);
}
} // namespace vesk
