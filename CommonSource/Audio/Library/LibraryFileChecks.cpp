#include "LibraryFileChecks.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

namespace sonaplex::audio::LibraryFileChecks
{
namespace
{
    // Deeper than any library the builder writes; a bound keeps a hostile tree finite.
    constexpr int maxDepth = 32;

    juce::String canonicalPath (const juce::String& path)
    {
        char resolved[PATH_MAX];
        if (::realpath (path.toRawUTF8(), resolved) == nullptr)
            return {};
        return juce::String::fromUTF8 (resolved);
    }

    bool isInside (const juce::String& path, const juce::String& root)
    {
        return path == root || path.startsWith (root.endsWithChar ('/') ? root : root + "/");
    }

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

                struct stat target = link;
                if (S_ISLNK (link.st_mode))
                {
                    const auto resolved = canonicalPath (path);
                    if (resolved.isEmpty() || ::stat (path.toRawUTF8(), &target) != 0)
                    {
                        skip ("\"" + path + "\": a link that leads nowhere or loops");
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
                else if (name.endsWithIgnoreCase (".db"))
                {
                    if (S_ISREG (target.st_mode))
                        result.databases.add (juce::File (path));
                    else
                        skip ("\"" + path + "\": not a regular file");
                }
            }
        }
    };
} // namespace

bool isRegularFile (const juce::File& file)
{
    return regularFileSize (file) >= 0;
}

std::string identityOf (const juce::String& path)
{
    struct stat info;
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode))
        return {};
    return std::to_string (info.st_dev) + ' ' + std::to_string (info.st_ino) + ' ' + std::to_string (info.st_size) + ' ' + std::to_string (info.st_mtim.tv_sec) + '.'
           + std::to_string (info.st_mtim.tv_nsec) + ' ' + std::to_string (info.st_ctim.tv_sec) + '.' + std::to_string (info.st_ctim.tv_nsec);
}

namespace
{
    // A stamp looks at a bounded number of entries: a library holds a few rate folders.
    constexpr int maxStampedEntries = 64;

    std::string statText (const juce::String& path)
    {
        struct stat info;
        if (::stat (path.toRawUTF8(), &info) != 0)
            return "-";
        return std::to_string (info.st_dev) + ' ' + std::to_string (info.st_ino) + ' ' + std::to_string (info.st_mode) + ' ' + std::to_string (info.st_size) + ' '
               + std::to_string (info.st_mtim.tv_sec) + '.' + std::to_string (info.st_mtim.tv_nsec) + ' ' + std::to_string (info.st_ctim.tv_sec) + '.'
               + std::to_string (info.st_ctim.tv_nsec);
    }

    juce::StringArray entryNamesOf (const juce::String& directory)
    {
        juce::StringArray names;
        auto* handle = ::opendir (directory.toRawUTF8());
        if (handle == nullptr)
            return names;
        while (const auto* entry = ::readdir (handle))
        {
            const auto name = juce::String::fromUTF8 (entry->d_name);
            if (name != "." && name != "..")
                names.add (name);
            if (names.size() >= maxStampedEntries)
                break;
        }
        ::closedir (handle);
        names.sort (false);
        return names;
    }

    void stampBelow (const juce::String& directory, int levels, std::string& stamp)
    {
        for (const auto& name : entryNamesOf (directory))
        {
            const auto path = directory + "/" + name;
            stamp += '\n' + name.toStdString() + ' ' + statText (path);
            if (levels > 1 && juce::File (path).isDirectory())
                stampBelow (path, levels - 1, stamp);
        }
    }
} // namespace

std::string stampOf (const juce::File& libraryFolder)
{
    const auto folder = libraryFolder.getFullPathName();
    if (folder.isEmpty())
        return {};
    const auto clustering = folder + "/Clustering";
    auto stamp = statText (folder) + '\n' + statText (clustering);
    stampBelow (clustering, 2, stamp);
    return stamp;
}

std::string foldersIdentityOf (const juce::String& path, const juce::File& folder)
{
    const juce::File file (path);
    if (path.isEmpty() || !file.isAChildOf (folder))
        return {};
    std::string identity;
    for (auto at = file.getParentDirectory();; at = at.getParentDirectory())
    {
        struct stat info;
        if (::stat (at.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISDIR (info.st_mode))
            return {};
        identity += std::to_string (info.st_dev) + ' ' + std::to_string (info.st_ino) + ' ' + std::to_string (info.st_ctim.tv_sec) + '.' + std::to_string (info.st_ctim.tv_nsec) + '\n';
        if (at == folder)
            return identity;
    }
}

juce::int64 regularFileSize (const juce::File& file)
{
    struct stat info;
    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode))
        return -1;
    return static_cast<juce::int64> (info.st_size);
}

std::optional<FileHead> readHead (const juce::File& file, size_t maxBytes)
{
    if (!isRegularFile (file))
        return std::nullopt;
    // Not blocking in open() should something else have taken the file's place since.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<FileHead> head;
    struct stat info;
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
    {
        FileHead read;
        read.fileBytes = static_cast<juce::int64> (info.st_size);
        read.bytes.resize (std::min (maxBytes, static_cast<size_t> (std::max<off_t> (0, info.st_size))));
        size_t got = 0;
        bool failed = false;
        while (got < read.bytes.size())
        {
            const auto n = ::pread (fd, read.bytes.data() + got, read.bytes.size() - got, static_cast<off_t> (got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                failed = n < 0;
                break;
            }
            got += static_cast<size_t> (n);
        }
        read.bytes.resize (got);
        if (!failed)
            head = std::move (read);
    }
    ::close (fd);
    return head;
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
    std::sort (result.databases.begin(), result.databases.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName() < b.getFullPathName(); });
    return result;
}

std::optional<juce::File> resolveInside (const juce::File& folder, const juce::File& root)
{
    const auto resolvedRoot = canonicalPath (root.getFullPathName());
    const auto resolved = canonicalPath (folder.getFullPathName());
    if (resolvedRoot.isEmpty() || resolved.isEmpty() || resolved == resolvedRoot || !isInside (resolved, resolvedRoot))
        return std::nullopt;
    return juce::File (resolved);
}

juce::String nameAFew (const juce::StringArray& entries, int total)
{
    juce::StringArray named;
    for (int i = 0; i < std::min (entries.size(), namedEntries); ++i)
        named.add (entries[i]);
    auto text = named.joinIntoString ("; ");
    if (total > named.size())
        text << ", and " << (total - named.size()) << " more";
    return text;
}

juce::int64 framesPresent (const juce::AudioFormatReader& reader, juce::int64 fileBytes)
{
    const auto claimed = std::max<juce::int64> (0, reader.lengthInSamples);
    const auto format = reader.getFormatName();
    if (format != "WAV file" && format != "AIFF file")
        return claimed;
    const auto bytesPerFrame = static_cast<juce::int64> (std::max (1, static_cast<int> (reader.numChannels)))
                               * std::max (1, static_cast<int> (reader.bitsPerSample) / 8);
    return std::min (claimed, std::max<juce::int64> (0, fileBytes) / bytesPerFrame);
}
} // namespace sonaplex::audio::LibraryFileChecks
