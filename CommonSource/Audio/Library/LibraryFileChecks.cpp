#include "LibraryFileChecks.h"

#include "LibrarySoundList.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace sonaplex::audio::LibraryFileChecks
{
namespace
{
    std::atomic<LookHook> lookHook{nullptr};

    // Deeper than any library the builder writes; a bound keeps a hostile tree finite.
    constexpr int maxDepth = 32;
    // A message names a few; a stamp tells a few apart.
    constexpr int maxNamedSpecialDatabases = 16;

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

void setLookHook (LookHook hook) noexcept
{
    lookHook.store (hook, std::memory_order_release);
}

bool isRegularFile (const juce::File& file)
{
    return regularFileSize (file) >= 0;
}

namespace
{
    // stat() with the tests' hook before it: a test can hold a thread inside a look at the disk,
    // as a stalled network mount would.
    int statFile (const juce::String& path, struct stat& info)
    {
        if (const auto hook = lookHook.load (std::memory_order_acquire))
            hook (path.toRawUTF8());
        return ::stat (path.toRawUTF8(), &info);
    }

    std::string timeText (const struct timespec& time)
    {
        return std::to_string (time.tv_sec) + '.' + std::to_string (time.tv_nsec);
    }

    // Device, inode, size and modification time: what tells one content from another.
    std::string contentText (const struct stat& info)
    {
        return std::to_string (info.st_dev) + ' ' + std::to_string (info.st_ino) + ' ' + std::to_string (info.st_size) + ' ' + timeText (info.st_mtim);
    }

    bool statRegular (const juce::String& path, struct stat& info)
    {
        return path.isNotEmpty() && statFile (path, info) == 0 && S_ISREG (info.st_mode);
    }

    // A regular file by its content, "-" for none, or what else is there: another thing there is
    // another library.
    std::string stampText (const juce::String& path)
    {
        struct stat info;
        if (path.isEmpty() || statFile (path, info) != 0)
            return "-";
        if (!S_ISREG (info.st_mode))
            return "mode " + std::to_string (info.st_mode & S_IFMT);
        return contentText (info);
    }

    // A library lists each sound once per rate's database; a stamp looks at a bounded number.
    constexpr size_t maxStampedSounds = 1 << 16;
} // namespace

std::string identityOf (const juce::String& path)
{
    struct stat info;
    return statRegular (path, info) ? contentText (info) : std::string();
}

std::string strictIdentityOf (const juce::String& path)
{
    struct stat info;
    return statRegular (path, info) ? contentText (info) + ' ' + timeText (info.st_ctim) : std::string();
}

int rateOfDatabaseName (const juce::String& fileName)
{
    if (!fileName.startsWith ("Clustered_") || !fileName.contains ("256"))
        return 0;
    const auto digits = fileName.fromFirstOccurrenceOf ("Clustered_", false, false).upToFirstOccurrenceOf ("_", false, false);
    if (digits.isEmpty() || digits.length() >= 10 || !digits.containsOnly ("0123456789"))
        return 0;
    return std::max (0, digits.getIntValue());
}

std::string stampOf (const juce::File& libraryFolder)
{
    const auto folder = libraryFolder.getFullPathName();
    if (folder.isEmpty())
        return {};
    // The databases as a read finds them, and the special files it passes over in their place.
    const auto found = findDatabases (libraryFolder, {});
    std::string stamp;
    for (const auto& entry : found.skipped)
        stamp += "skipped " + entry.toStdString() + '\n';
    stamp += "skipped " + std::to_string (found.skippedCount) + '\n';
    std::vector<juce::String> databases;
    for (const auto& database : found.databases)
        if (rateOfDatabaseName (database.getFileName()) > 0)
        {
            databases.push_back (database.getFullPathName());
            stamp += database.getFullPathName().substring (folder.length()).toStdString() + ' ' + stampText (database.getFullPathName()) + '\n';
        }
    const auto samplesPathFile = libraryFolder.getChildFile ("NewSamplesPath.txt");
    stamp += "samples path " + stampText (samplesPathFile.getFullPathName()) + '\n';

    // The sounds, where a read looks for them: at their stored places, then in the samples folder.
    juce::String samplesFolder;
    if (const auto head = readHead (samplesPathFile, 1 << 16); head.has_value())
    {
        samplesFolder = juce::StringArray::fromLines (juce::String::fromUTF8 (reinterpret_cast<const char*> (head->bytes.data()), static_cast<int> (head->bytes.size())))[0];
        if (!juce::File::isAbsolutePath (samplesFolder))
            samplesFolder.clear();
    }
    std::set<juce::String> places;
    for (const auto& database : databases)
    {
        // Kept by name: the loop below reads the list's own storage.
        const auto list = LibrarySoundList::of (database);
        for (const auto& sound : list.getSounds())
        {
            if (places.size() >= maxStampedSounds)
                break;
            if (juce::File::isAbsolutePath (sound.storedLocation))
                places.insert (sound.storedLocation);
            if (samplesFolder.isNotEmpty() && sound.fileName.isNotEmpty() && !sound.fileName.containsChar ('/'))
                places.insert (samplesFolder + "/" + sound.fileName);
        }
    }
    for (const auto& place : places)
        stamp += place.toStdString() + ' ' + stampText (place) + '\n';
    return stamp;
}

bool FolderChain::isSameWayAs (const FolderChain& now) const
{
    if (!isKnown() || !now.isKnown() || folders.size() != now.folders.size())
        return false;
    for (size_t i = 0; i < folders.size(); ++i)
    {
        const auto& a = folders[i];
        const auto& b = now.folders[i];
        if (a.device != b.device || a.inode != b.inode)
            return false;
        // Only a rename moves the change time alone.
        if (a.changed != b.changed && a.modified == b.modified && a.mode == b.mode && a.owner == b.owner && a.group == b.group && a.links == b.links)
            return false;
    }
    return true;
}

FolderChain foldersOf (const juce::String& path, const juce::File& folder)
{
    const juce::File file (path);
    if (path.isEmpty() || !file.isAChildOf (folder))
        return {};
    FolderChain chain;
    for (auto at = file.getParentDirectory();; at = at.getParentDirectory())
    {
        struct stat info;
        if (statFile (at.getFullPathName(), info) != 0 || !S_ISDIR (info.st_mode))
            return {};
        chain.folders.push_back ({info.st_dev, info.st_ino, info.st_mode, info.st_uid, info.st_gid, info.st_nlink, timeText (info.st_mtim), timeText (info.st_ctim)});
        if (at == folder)
            return chain;
    }
}

juce::File libraryFolderOf (const juce::String& databasePath)
{
    const juce::File file (databasePath);
    for (auto at = file.getParentDirectory(); at != at.getParentDirectory(); at = at.getParentDirectory())
        if (at.getFileName().equalsIgnoreCase ("Clustering"))
            return at.getParentDirectory();
    return file.getParentDirectory();
}

juce::String whatIsAt (const juce::String& path)
{
    struct stat link;
    if (path.isEmpty() || ::lstat (path.toRawUTF8(), &link) != 0)
        return "nothing";
    struct stat target = link;
    if (S_ISLNK (link.st_mode))
    {
        if (isLinkLoop (path))
            return "a link that loops (following it leads back to it)";
        if (::stat (path.toRawUTF8(), &target) != 0)
            return "a link that leads nowhere";
    }
    const auto mode = target.st_mode;
    const juce::String through (S_ISLNK (link.st_mode) ? "a link to " : "");
    if (S_ISREG (mode))
        return through + "a regular file";
    if (S_ISDIR (mode))
        return through + "a folder";
    if (S_ISFIFO (mode))
        return through + "a named pipe (FIFO)";
    if (S_ISSOCK (mode))
        return through + "a socket";
    if (S_ISCHR (mode))
        return through + "a character device";
    if (S_ISBLK (mode))
        return through + "a block device";
    return through + "a special file";
}

bool isLinkLoop (const juce::String& path)
{
    struct stat info;
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) != 0 && errno == ELOOP;
}

juce::String normalisedPath (const juce::String& path)
{
    std::string text (path.toRawUTF8());
    normalisePath (text.data());
    return juce::String::fromUTF8 (text.c_str());
}

void normalisePath (char* utf8Path) noexcept
{
    if (utf8Path == nullptr || utf8Path[0] != '/')
        return;
    // Component by component: each kept one is copied down behind a single separator.
    const char* read = utf8Path;
    char* write = utf8Path;
    while (*read != 0)
    {
        while (*read == '/')
            ++read;
        const auto* end = read;
        while (*end != 0 && *end != '/')
            ++end;
        const auto length = static_cast<size_t> (end - read);
        if (length > 0 && !(length == 1 && read[0] == '.'))
        {
            *write++ = '/';
            std::memmove (write, read, length);
            write += length;
        }
        read = end;
    }
    if (write == utf8Path)
        *write++ = '/';
    *write = 0;
}

juce::int64 regularFileSize (const juce::File& file)
{
    struct stat info;
    if (file.getFullPathName().isEmpty() || statFile (file.getFullPathName(), info) != 0 || !S_ISREG (info.st_mode))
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
    for (auto& special : result.specialDatabases)
        special = given + special.substring (walker.root.length());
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

std::optional<Placement> placeInside (const juce::String& path, const juce::File& root)
{
    if (!juce::File::isAbsolutePath (path) || root == juce::File())
        return std::nullopt;
    // The text as the system reads it: juce::File would take ".." away without asking where a
    // link before it leads.
    auto written = normalisedPath (path);
    auto name = written.fromLastOccurrenceOf ("/", false, false);
    auto parent = written.upToLastOccurrenceOf ("/", false, false);
    if (name == "..")
    {
        // Ends in "..": the folder it names is wherever that resolves to.
        const auto resolved = canonicalPath (written);
        if (resolved.isEmpty() || resolved == "/")
            return std::nullopt;
        name = resolved.fromLastOccurrenceOf ("/", false, false);
        parent = resolved.upToLastOccurrenceOf ("/", false, false);
    }
    if (name.isEmpty())
        return std::nullopt;
    const auto rootText = root.getFullPathName();
    const auto resolvedRoot = canonicalPath (rootText);
    const auto resolvedParent = canonicalPath (parent.isEmpty() ? juce::String ("/") : parent);
    if (resolvedRoot.isNotEmpty() && resolvedParent.isNotEmpty() && isInside (resolvedParent, resolvedRoot))
        return Placement{juce::File (rootText + resolvedParent.substring (resolvedRoot.length()) + "/" + name), false};
    // Below root as written, where the disk cannot say otherwise (a folder on the way is gone):
    // the read tells what is there.
    if (const juce::File asWritten (written); asWritten.isAChildOf (root) && (resolvedRoot.isEmpty() || resolvedParent.isEmpty()))
        return Placement{asWritten, false};
    // Elsewhere: the libraries folder's own library of that name, if it has one.
    const auto named = root.getChildFile (name);
    struct stat info;
    if (name != "." && ::lstat (named.getFullPathName().toRawUTF8(), &info) == 0)
        return Placement{named, true};
    return std::nullopt;
}

juce::String libraryKeyOf (const juce::String& path, const juce::File& root)
{
    const auto placed = placeInside (path, root);
    return placed.has_value() ? placed->folder.getFullPathName() : normalisedPath (path);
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
