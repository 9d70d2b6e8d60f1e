#include "ResolvedPlace.h"

#include <deque>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sonaplex::platform
{
namespace
{
    // As the system's own limit on links followed in one path.
    constexpr int mostLinks = 40;

    void pushEntries (std::deque<std::string>& entries, const std::string& path)
    {
        std::vector<std::string> parts;
        std::string part;
        for (const auto c : path)
        {
            if (c != '/')
            {
                part += c;
                continue;
            }
            if (!part.empty())
                parts.push_back (part);
            part.clear();
        }
        if (!part.empty())
            parts.push_back (part);
        entries.insert (entries.begin(), parts.begin(), parts.end());
    }

    std::string parentOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == std::string::npos || slash == 0 ? std::string() : path.substr (0, slash);
    }

    std::optional<std::string> readLink (const std::string& path)
    {
        std::vector<char> buffer (256);
        for (;;)
        {
            const auto length = ::readlink (path.c_str(), buffer.data(), buffer.size());
            if (length < 0)
                return std::nullopt;
            if (static_cast<size_t> (length) < buffer.size())
                return std::string (buffer.data(), static_cast<size_t> (length));
            buffer.resize (buffer.size() * 2);
        }
    }
} // namespace

std::optional<juce::File> resolvePlace (const juce::File& path, bool followLast)
{
    // The walk realpath does, going on below a missing entry: "" stands for "/".
    std::deque<std::string> entries;
    pushEntries (entries, path.getFullPathName().toStdString());
    std::string place;
    bool missing = false;
    int linksLeft = mostLinks;
    while (!entries.empty())
    {
        const auto entry = entries.front();
        entries.pop_front();
        if (entry == ".")
            continue;
        if (entry == "..")
        {
            place = parentOf (place);
            continue;
        }
        const auto next = place + "/" + entry;
        if (!missing && !(entries.empty() && !followLast))
        {
            struct stat info
            {
            };
            if (::lstat (next.c_str(), &info) != 0)
                missing = true;
            else if (S_ISLNK (info.st_mode))
            {
                const auto target = readLink (next);
                if (!target.has_value() || --linksLeft < 0)
                    return std::nullopt;
                if (!target->empty() && target->front() == '/')
                    place.clear();
                pushEntries (entries, *target);
                continue;
            }
        }
        place = next;
    }
    return juce::File (place.empty() ? juce::String ("/") : juce::String::fromUTF8 (place.c_str(), static_cast<int> (place.size())));
}

bool liesWithin (const juce::File& path, const juce::File& folder, bool followLast)
{
    const auto inner = resolvePlace (path, followLast);
    const auto outer = resolvePlace (folder, true);
    if (!inner.has_value() || !outer.has_value())
        return false;
    const auto innerPath = inner->getFullPathName();
    const auto outerPath = outer->getFullPathName();
    return innerPath == outerPath || outerPath == "/" || innerPath.startsWith (outerPath + "/");
}
} // namespace sonaplex::platform
