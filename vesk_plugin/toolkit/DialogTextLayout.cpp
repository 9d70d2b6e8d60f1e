#include "DialogTextLayout.h"

#include <platform/ProductFolders.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

    // The name of the folder whose every child is a library: the folder below it names the
    // library a path is about.
    juce::String librariesFolderName()
    {
        return sonaplex::platform::getLibrariesFolder().getFileName();
    }

    // The paths of one text, shortened together. Each path is a chain of names in one tree of
    // them all, so a folder two paths share is left out of both or of neither: their common
    // start reads the same in each, and each shows where it parts from the others. Those
    // folders, the library's and each path's last name stay whole; of the others, those nearest
    // the start go first (the first folder last, as it tells where a path lies), then as many as
    // fit come back, beside the end and beside the start.
    class PathShortening
    {
    public:
        struct Request
        {
            juce::String path;
            juce::Font font;
            float maxWidth = 0.0f;
        };

        PathShortening (const std::vector<Request>& requests, const juce::String& librariesName)
        {
            for (const auto& request : requests)
                add (request, librariesName);

            // Where paths part: names beside each other under the same folder. (Where one path
            // goes on below the end of another, that end is the other's last name: kept anyway.)
            for (auto& node : nodes)
                if (node.parent >= 0 ? nodes[(size_t) node.parent].children.size() > 1 : firstNames.size() > 1)
                    node.mustStay = true;
        }

        juce::StringArray shorten()
        {
            leaveOutUntilTheyFit();
            bringBack (true);
            bringBack (false);

            juce::StringArray shortened;

            for (const auto& path : paths)
                shortened.add (shortenedForm (path));

            return shortened;
        }

    private:
        struct Node
        {
            juce::String name;
            int parent = -1, depth = 0;
            std::set<int> children;
            bool isKept = true, mustStay = false, isLibrary = false, endsAPath = false;
        };

        struct Path
        {
            juce::String original, root, trailing;
            std::vector<int> chain;
            juce::Font font;
            float maxWidth = 0.0f;
            bool fits = true;
        };

        using Keeps = std::function<bool (int)>;

        void add (const Request& request, const juce::String& librariesName)
        {
            Path path;
            path.original = request.path;
            path.font = request.font;
            path.maxWidth = request.maxWidth;
            path.root = request.path.startsWithChar ('/') ? juce::String ("/") : juce::String();
            path.trailing = request.path.endsWithChar ('/') && request.path.length() > 1 ? juce::String ("/") : juce::String();
            juce::StringArray names;
            names.addTokens (request.path.substring (path.root.length(), request.path.length() - path.trailing.length()), "/", {});

            // Paths from "/" and relative ones ("~/...") grow from two different roots.
            auto parent = path.root.isEmpty() ? -2 : -1;

            for (int i = 0; i < names.size(); ++i)
            {
                const auto key = std::make_pair (parent, names[i]);
                auto found = index.find (key);

                if (found == index.end())
                {
                    Node node;
                    node.name = names[i];
                    node.parent = parent;
                    node.depth = i;
                    found = index.emplace (key, (int) nodes.size()).first;
                    nodes.push_back (std::move (node));
                }

                const auto id = found->second;

                if (parent >= 0)
                    nodes[(size_t) parent].children.insert (id);
                else
                    firstNames.insert (id);

                path.chain.push_back (id);
                parent = id;
            }

            if (!path.chain.empty())
            {
                auto& last = nodes[(size_t) path.chain.back()];
                last.mustStay = true;
                last.endsAPath = true;
            }

            for (size_t i = 0; i + 1 < path.chain.size() && librariesName.isNotEmpty(); ++i)
            {
                if (nodes[(size_t) path.chain[i]].name == librariesName)
                {
                    auto& library = nodes[(size_t) path.chain[i + 1]];
                    library.mustStay = true;
                    library.isLibrary = true;
                    break;
                }
            }

            paths.push_back (std::move (path));
        }

        bool isKept (int id) const { return nodes[(size_t) id].isKept; }

        // The path with the names that keeps says are kept, each run of the others as one
        // ellipsis; without its last name it ends in the separator before that name.
        juce::String render (const Path& path, const Keeps& keeps, bool withLast) const
        {
            juce::StringArray names;
            const auto count = path.chain.size() - (withLast ? 0 : 1);
            auto startsLeftOut = false, previousLeftOut = false;

            for (size_t i = 0; i < count; ++i)
            {
                const auto kept = keeps (path.chain[i]);

                if (kept)
                    names.add (nodes[(size_t) path.chain[i]].name);
                else if (!previousLeftOut)
                    names.add (DialogTextLayout::ellipsis);

                startsLeftOut = startsLeftOut || (i == 0 && !kept);
                previousLeftOut = !kept;
            }

            const auto text = (startsLeftOut ? juce::String() : path.root) + names.joinIntoString ("/");

            if (withLast)
                return text + path.trailing;

            return names.isEmpty() ? text : text + "/";
        }

        bool fitsNow (const Path& path) const
        {
            return widthOf (path.font, render (
                                           path,
                                           [this] (int id)
                                           { return isKept (id); },
                                           true))
                   <= path.maxWidth;
        }

        static int positionIn (const Path& path, int id)
        {
            const auto found = std::find (path.chain.begin(), path.chain.end(), id);
            return found == path.chain.end() ? -1 : (int) (found - path.chain.begin());
        }

        void leaveOutUntilTheyFit()
        {
            std::vector<int> order;

            for (size_t id = 0; id < nodes.size(); ++id)
                if (!nodes[id].mustStay)
                    order.push_back ((int) id);

            const auto rank = [this] (int id)
            { return nodes[(size_t) id].depth == 0 ? std::numeric_limits<int>::max() : nodes[(size_t) id].depth; };
            std::stable_sort (order.begin(), order.end(), [&] (int a, int b)
                              { return rank (a) < rank (b); });

            for (;;)
            {
                std::set<int> onPathsTooWide;

                for (const auto& path : paths)
                    if (!fitsNow (path))
                        onPathsTooWide.insert (path.chain.begin(), path.chain.end());

                const auto next = std::find_if (order.begin(), order.end(), [&] (int id)
                                                { return isKept (id) && onPathsTooWide.count (id) > 0; });

                if (next == order.end())
                    break;

                nodes[(size_t) *next].isKept = false;
                leftOut.push_back (*next);
            }

            for (auto& path : paths)
                path.fits = fitsNow (path);
        }

        // Brings back left-out names next to a kept one, from the end or from the start, as long
        // as every path through them still fits. A path too narrow for the names that must stay
        // keeps only those, so a folder it shares stays out of the others too.
        void bringBack (bool fromTheEnd)
        {
            auto candidates = leftOut;
            std::stable_sort (candidates.begin(), candidates.end(), [&] (int a, int b)
                              { return fromTheEnd ? nodes[(size_t) a].depth > nodes[(size_t) b].depth : nodes[(size_t) a].depth < nodes[(size_t) b].depth; });

            for (const auto id : candidates)
            {
                if (isKept (id))
                    continue;

                auto canComeBack = true;

                for (const auto& path : paths)
                {
                    const auto i = positionIn (path, id);

                    if (i < 0)
                        continue;

                    const auto n = (int) path.chain.size();
                    canComeBack = canComeBack && path.fits && (fromTheEnd ? (i + 1 < n && isKept (path.chain[(size_t) i + 1])) : (i == 0 || isKept (path.chain[(size_t) i - 1])));
                }

                if (!canComeBack)
                    continue;

                nodes[(size_t) id].isKept = true;

                for (const auto& path : paths)
                {
                    if (positionIn (path, id) >= 0 && !fitsNow (path))
                    {
                        nodes[(size_t) id].isKept = false;
                        break;
                    }
                }
            }
        }

        juce::String shortenedForm (const Path& path) const
        {
            if (path.chain.empty())
                return path.fits ? path.original : cutInTheMiddle (path.original, path.font, path.maxWidth);

            if (path.fits)
                return render (
                    path,
                    [this] (int id)
                    { return isKept (id); },
                    true);

            // Too narrow for every name that should stay: the last name loses its middle, then the
            // names where paths part go (but not another path's end, which it would no longer
            // show as its start), then all but the last name.
            const auto last = nodes[(size_t) path.chain.back()].name + path.trailing;
            const Keeps fallbacks[] = {[this] (int id)
                                       { return nodes[(size_t) id].mustStay; },
                                       [this] (int id)
                                       { return nodes[(size_t) id].isLibrary || nodes[(size_t) id].endsAPath; }};

            for (const auto& keeps : fallbacks)
            {
                const auto before = render (path, keeps, false);
                const auto room = path.maxWidth - widthOf (path.font, before);

                if (widthOf (path.font, last) <= room)
                    return before + last;

                const auto cut = cutInTheMiddle (last, path.font, room);

                if (cut != DialogTextLayout::ellipsis && widthOf (path.font, cut) <= room)
                    return before + cut;
            }

            return cutInTheMiddle (last, path.font, path.maxWidth);
        }

        std::vector<Node> nodes;
        std::vector<Path> paths;
        std::map<std::pair<int, juce::String>, int> index;
        std::set<int> firstNames;
        std::vector<int> leftOut;
    };
} // namespace

juce::String DialogTextLayout::shortenPath (const juce::String& path, const juce::Font& font, float maxWidth)
{
    if (widthOf (font, path) <= maxWidth)
        return path;

    return PathShortening ({{path, font, maxWidth}}, librariesFolderName()).shorten()[0];
}

juce::AttributedString DialogTextLayout::fitPaths (const juce::AttributedString& text, float lineWidth)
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
    std::vector<PathShortening::Request> requests;

    for (const auto& path : found)
        requests.push_back ({path.path, path.font, path.room});

    const auto shortened = PathShortening (requests, librariesFolderName()).shorten();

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
            out << toString (piece, copied, path.start) << withoutBreaks (shortened[(int) next]) << toString (piece, path.end, path.wordEnd);
            copied = path.wordEnd;
        }

        fitted.append (out + toString (piece, copied, piece.size()), attribute.font, attribute.colour);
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
