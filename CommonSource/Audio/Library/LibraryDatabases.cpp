#include "LibraryDatabases.h"

#include "LibraryPlacement.h"
#include "NoticeLists.h"
#include "RegularFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

namespace sonaplex::audio::LibraryDatabases
{
namespace
{
    using LibraryPlacement::canonicalPath;
    using LibraryPlacement::isInside;
    using NoticeLists::namedEntries;
    using RegularFiles::whatIsAt;

    // Deeper than any library the builder writes; a bound keeps a hostile tree finite.
    constexpr int maxDepth = 32;
    // A message names a few; a stamp tells a few apart.
    constexpr int maxNamedSpecialDatabases = 16;

    struct Walker
    {
        const std::function<bool()>& shouldStop;
        juce::String root;
        DatabaseSearch& result;
        std::set<std::pair<dev_t, ino_t>> visited;

        void skip (const juce::String& entry)
        {
            // A hostile tree may hold millions: the first few are named, the rest only counted.
            if (result.skippedCount++ < namedEntries)
                result.skipped.add (entry);
        }

        void special (const juce::String& path)
        {
            if (result.specialDatabases.size() < maxNamedSpecialDatabases)
                result.specialDatabases.add (path);
        }

        bool stopRequested()
        {
            if (!result.wasStopped && shouldStop && shouldStop())
                result.wasStopped = true;
            return result.wasStopped;
        }

        void walk (const juce::String& directory, int depth)
        {
            if (stopRequested())
                return;
            if (depth > maxDepth)
            {
                skip ("\"" + directory + "\": nested too deeply");
                return;
            }
            auto* handle = ::opendir (directory.toRawUTF8());
            if (handle == nullptr)
                return;
            juce::StringArray names;
            while (const auto* entry = ::readdir (handle))
            {
                const auto name = juce::String::fromUTF8 (entry->d_name);
                if (name != "." && name != "..")
                    names.add (name);
            }
            ::closedir (handle);
            names.sort (false);

            for (const auto& name : names)
            {
                if (stopRequested())
                    return;
                const auto path = directory + "/" + name;
                struct stat link;
                if (::lstat (path.toRawUTF8(), &link) != 0)
                    continue;

                const auto isDatabaseName = name.endsWithIgnoreCase (".db");
                struct stat target = link;
                if (S_ISLNK (link.st_mode))
                {
                    const auto resolved = canonicalPath (path);
                    if (resolved.isEmpty() || ::stat (path.toRawUTF8(), &target) != 0)
                    {
                        skip ("\"" + path + "\": a link that leads nowhere or loops");
                        if (isDatabaseName)
                            special (path);
                        continue;
                    }
                    if (!isInside (resolved, root))
                    {
                        skip ("\"" + path + "\": a link that leads outside the library");
                        continue;
                    }
                }

                if (S_ISDIR (target.st_mode))
                {
                    if (!visited.insert ({target.st_dev, target.st_ino}).second)
                    {
                        skip ("\"" + path + "\": a folder reached twice (a loop)");
                        continue;
                    }
                    walk (path, depth + 1);
                }
                else if (isDatabaseName)
                {
                    if (S_ISREG (target.st_mode))
                        result.databases.add (juce::File (path));
                    else
                    {
                        skip ("\"" + path + "\": " + whatIsAt (path) + ", not a regular file");
                        special (path);
                    }
                }
            }
        }
    };
} // namespace

int rateOfDatabaseName (const juce::String& fileName)
{
    if (!fileName.startsWith ("Clustered_") || !fileName.contains ("256"))
        return 0;
    const auto digits = fileName.fromFirstOccurrenceOf ("Clustered_", false, false).upToFirstOccurrenceOf ("_", false, false);
    if (digits.isEmpty() || digits.length() >= 10 || !digits.containsOnly ("0123456789"))
        return 0;
    return std::max (0, digits.getIntValue());
}

DatabaseSearch findDatabases (const juce::File& folder, const std::function<bool()>& shouldStop)
{
    DatabaseSearch result;
    Walker walker{shouldStop, canonicalPath (folder.getFullPathName()), result, {}};
    struct stat info;
    if (walker.root.isEmpty() || ::stat (walker.root.toRawUTF8(), &info) != 0 || !S_ISDIR (info.st_mode))
        return result;
    walker.visited.insert ({info.st_dev, info.st_ino});
    // Walked by the canonical name, so a link inside is judged against where the library really is.
    walker.walk (walker.root, 0);

    // Found files are named by the library folder as given, not by where it resolves to.
    const auto given = folder.getFullPathName();
    for (auto& database : result.databases)
        database = juce::File (given + database.getFullPathName().substring (walker.root.length()));
    for (auto& special : result.specialDatabases)
        special = given + special.substring (walker.root.length());
    std::sort (result.databases.begin(), result.databases.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName() < b.getFullPathName(); });
    return result;
}
} // namespace sonaplex::audio::LibraryDatabases
