#include "DialogPathShortening.h"

#include <algorithm>
#include <limits>

namespace vesk
{
namespace
{
    float widthOf (const juce::Font& font, const juce::String& s)
    {
        return font.getStringWidthFloat (s);
    }

    // A folder's names from the file system's root.
    juce::StringArray namesOf (const juce::File& folder)
    {
        juce::StringArray names;
        names.addTokens (folder.getFullPathName().fromFirstOccurrenceOf ("/", false, false), "/", {});
        names.removeEmptyStrings();
        return names;
    }

    bool startsWith (const juce::StringArray& names, const juce::StringArray& start)
    {
        if (start.isEmpty() || names.size() < start.size())
            return false;

        for (int i = 0; i < start.size(); ++i)
            if (names[i] != start[i])
                return false;

        return true;
    }

    // Where a path's names counted from the file system's root stand among the names it is
    // shown with: its first shown name may stand for several ("~" for the home folder's).
    struct ShownNames
    {
        int firstStandsFor = 1;

        int shownIndexOf (int absoluteIndex) const { return absoluteIndex < firstStandsFor ? 0 : absoluteIndex - firstStandsFor + 1; }
    };
} // namespace

// Each path is a chain of names in one tree of them all, so a folder two paths share is left out
// of both or of neither: their common start reads the same in each, and each shows where it
// parts from the others.
DialogPathShortening::DialogPathShortening (const std::vector<Request>& requests, const DialogPathFolders& folders)
{
    // "~" is written only in a text that must be shortened anyway: one that fits reads as given.
    const auto isTooWide = std::any_of (requests.begin(), requests.end(), [] (const Request& r)
                                        { return widthOf (r.font, r.path) > r.lineWidth; });
    const auto home = isTooWide ? namesOf (folders.home) : juce::StringArray();

    for (const auto& request : requests)
        add (request, folders, home);

    // Where paths part: names beside each other under the same folder. (Where one path goes on
    // below the end of another, that end is the other's last name: kept anyway.)
    for (auto& node : nodes)
        if (node.parent >= 0 ? nodes[(size_t) node.parent].children.size() > 1 : firstNames.size() > 1)
            node.mustStay = true;

    cutNamesWiderThanALine();
}

void DialogPathShortening::add (const Request& request, const DialogPathFolders& folders, const juce::StringArray& home)
{
    const auto& text = request.path;
    Path path;
    path.original = text;
    path.font = request.font;
    path.lineWidth = request.lineWidth;
    path.root = text.startsWithChar ('/') ? juce::String ("/") : juce::String();
    path.trailing = text.endsWithChar ('/') && text.length() > 1 ? juce::String ("/") : juce::String();
    juce::StringArray names;
    names.addTokens (text.substring (path.root.length(), text.length() - path.trailing.length()), "/", {});

    // The names from the file system's root, which the folders handed in are matched against.
    juce::StringArray absolute;
    ShownNames shown;
    const auto homeFolder = namesOf (folders.home);

    if (path.root.isNotEmpty())
    {
        absolute = names;
    }
    else if (names[0] == "~" && !homeFolder.isEmpty())
    {
        absolute = homeFolder;
        absolute.addArray (names, 1);
        shown.firstStandsFor = homeFolder.size();
    }

    if (path.root.isNotEmpty() && names.size() > home.size() && startsWith (names, home))
    {
        names.removeRange (0, home.size());
        names.insert (0, "~");
        path.root = {};
        shown.firstStandsFor = home.size();
    }

    // Paths from "/" and the others ("~/...") grow from two different roots.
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

    if (path.chain.empty())
    {
        paths.push_back (std::move (path));
        return;
    }

    nodes[(size_t) path.chain.back()].mustStay = true;

    const auto keep = [&] (int absoluteIndex)
    { nodes[(size_t) path.chain[(size_t) juce::jmin ((int) path.chain.size() - 1, shown.shownIndexOf (absoluteIndex))]].mustStay = true; };

    for (const auto& folder : folders.keepFolderBelow)
    {
        const auto above = namesOf (folder);

        if (absolute.size() > above.size() && startsWith (absolute, above))
            keep (above.size());
    }

    for (const auto& folder : folders.keepWhole)
    {
        const auto kept = namesOf (folder);

        if (startsWith (absolute, kept))
            for (int i = 0; i < kept.size(); ++i)
                keep (i);
    }

    paths.push_back (std::move (path));
}

// Every name must fit alone on a line with the separators beside it; one that does not is cut
// for every path it is on, so that the paths still read alike where they share it.
void DialogPathShortening::cutNamesWiderThanALine()
{
    for (const auto& path : paths)
    {
        for (size_t i = 0; i < path.chain.size(); ++i)
        {
            auto& node = nodes[(size_t) path.chain[i]];
            const auto around = (i == 0 ? path.root : juce::String()) + (i + 1 == path.chain.size() ? path.trailing : juce::String ("/"));

            if (widthOf (path.font, node.name + around) > path.lineWidth)
                node.name = cutName (node.name, path.font, path.lineWidth - widthOf (path.font, around));
        }
    }
}

// The pieces a path is shown in, each a name with the separator after it, or one ellipsis for a
// run of names left out; a line breaks only between them.
juce::StringArray DialogPathShortening::parts (const Path& path) const
{
    juce::StringArray result;
    auto previousLeftOut = false;

    for (size_t i = 0; i < path.chain.size(); ++i)
    {
        const auto& node = nodes[(size_t) path.chain[i]];
        const auto separator = i + 1 == path.chain.size() ? path.trailing : juce::String ("/");

        if (node.isKept)
            result.add ((i == 0 ? path.root : juce::String()) + node.name + separator);
        else if (!previousLeftOut)
            result.add (ellipsis + separator);

        previousLeftOut = !node.isKept;
    }

    return result;
}

juce::StringArray DialogPathShortening::lines (const Path& path) const
{
    juce::StringArray result;
    juce::String line;

    for (const auto& part : parts (path))
    {
        if (line.isNotEmpty() && widthOf (path.font, line + part) > path.lineWidth)
        {
            result.add (line);
            line.clear();
        }

        line += part;
    }

    result.add (line);
    return result;
}

bool DialogPathShortening::fitsNow (const Path& path) const
{
    return lines (path).size() <= path.maxLines;
}

// Of the names that may go, those nearest the start go first (the first name last, as it tells
// where a path lies), each from every path it is on, until every path fits its lines.
void DialogPathShortening::leaveOutUntilTheyFit()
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
                                        { return nodes[(size_t) id].isKept && onPathsTooWide.count (id) > 0; });

        if (next == order.end())
            break;

        nodes[(size_t) *next].isKept = false;
        leftOut.push_back (*next);
    }
}

// Brings back left-out names next to a kept one, from the end or from the start, as long as
// every path through them still fits its lines.
void DialogPathShortening::bringBack (bool fromTheEnd)
{
    auto candidates = leftOut;
    std::stable_sort (candidates.begin(), candidates.end(), [&] (int a, int b)
                      { return fromTheEnd ? nodes[(size_t) a].depth > nodes[(size_t) b].depth : nodes[(size_t) a].depth < nodes[(size_t) b].depth; });

    for (const auto id : candidates)
    {
        if (nodes[(size_t) id].isKept)
            continue;

        auto canComeBack = true;

        for (const auto& path : paths)
        {
            const auto found = std::find (path.chain.begin(), path.chain.end(), id);

            if (found == path.chain.end())
                continue;

            const auto i = (size_t) (found - path.chain.begin());
            const auto besideAKeptOne = fromTheEnd ? i + 1 < path.chain.size() && nodes[(size_t) path.chain[i + 1]].isKept
                                                   : i == 0 || nodes[(size_t) path.chain[i - 1]].isKept;
            canComeBack = canComeBack && path.fits && besideAKeptOne;
        }

        if (!canComeBack)
            continue;

        nodes[(size_t) id].isKept = true;

        for (const auto& path : paths)
        {
            if (std::find (path.chain.begin(), path.chain.end(), id) != path.chain.end() && !fitsNow (path))
            {
                nodes[(size_t) id].isKept = false;
                break;
            }
        }
    }
}

std::vector<juce::StringArray> DialogPathShortening::shorten()
{
    // A path whose kept names do not share one line is given the lines they take, and all are
    // shortened again: a folder shared with it must go from every path or from none. Each round
    // only adds lines, and one more settles it; the bound is for safety.
    for (int round = 0; round < 4; ++round)
    {
        for (auto& node : nodes)
            node.isKept = true;

        leftOut.clear();
        leaveOutUntilTheyFit();
        auto isSettled = true;

        for (auto& path : paths)
        {
            const auto needed = lines (path).size();

            if (needed > path.maxLines)
            {
                path.maxLines = needed;
                isSettled = false;
            }
        }

        if (isSettled)
            break;
    }

    for (auto& path : paths)
        path.fits = fitsNow (path);

    bringBack (true);
    bringBack (false);

    std::vector<juce::StringArray> shortened;

    for (const auto& path : paths)
        shortened.push_back (path.chain.empty() ? juce::StringArray (path.original) : lines (path));

    return shortened;
}

// Digits tell files apart (a rate, a version, a count), so a cut falls where there are none, in
// the longest such run first; a name without digits loses its middle.
juce::String DialogPathShortening::cutName (const juce::String& name, const juce::Font& font, float maxWidth)
{
    if (widthOf (font, name) <= maxWidth)
        return name;

    const auto length = name.length();
    std::vector<juce::Range<int>> runs;

    for (int i = 0; i < length;)
    {
        if (juce::CharacterFunctions::isDigit (name[i]))
        {
            ++i;
            continue;
        }

        const auto start = i;

        while (i < length && !juce::CharacterFunctions::isDigit (name[i]))
            ++i;

        runs.push_back ({start, i});
    }

    std::stable_sort (runs.begin(), runs.end(), [] (juce::Range<int> a, juce::Range<int> b)
                      { return a.getLength() > b.getLength(); });

    for (int removed = 1; !runs.empty() && removed <= runs.front().getLength(); ++removed)
    {
        for (const auto& run : runs)
        {
            if (run.getLength() < removed)
                break;

            const auto from = run.getStart() + (run.getLength() - removed + 1) / 2;
            const auto candidate = name.substring (0, from) + ellipsis + name.substring (from + removed);

            if (widthOf (font, candidate) <= maxWidth)
                return candidate;
        }
    }

    // Not even the digits fit beside the ellipsis: the middle goes, whatever it holds.
    for (auto kept = length - 1; kept > 0; --kept)
    {
        const auto candidate = name.substring (0, (kept + 1) / 2) + ellipsis + name.substring (length - kept / 2);

        if (widthOf (font, candidate) <= maxWidth)
            return candidate;
    }

    return ellipsis;
}
} // namespace vesk
