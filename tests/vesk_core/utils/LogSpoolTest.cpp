// The spool's rules for what processes that ended left behind, on real files: a spool cut short,
// one reached through a hard link, another user's, and a text that its process wrote into the log
// before it died without releasing it. A LogSpool destroyed without remove() is a spool whose
// process ended: its lock is gone and its file stays.
#include <vesk_core/utils/LogSpool.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using vesk::LogSpool;

class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        char name[] = "/tmp/log-spool-test-XXXXXX";
        path = ::mkdtemp (name) != nullptr ? name : "";
    }
    ~TemporaryFolder() { std::system (("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

std::string readAll (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

void writeAll (const std::string& path, const std::string& text)
{
    std::ofstream (path, std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::string> spoolNamesIn (const std::string& folder)
{
    std::vector<std::string> names;
    if (auto* listing = ::opendir (folder.c_str()))
    {
        while (const auto* entry = ::readdir (listing))
            if (std::string (entry->d_name).rfind (LogSpool::namePrefix, 0) == 0)
                names.emplace_back (entry->d_name);
        ::closedir (listing);
    }
    return names;
}

// A spool with the texts kept, left as a process that ended leaves it; returns its path.
std::string leaveSpool (const std::string& folder, const std::vector<std::string>& texts)
{
    auto failure = 0;
    auto spool = LogSpool::make (folder, failure);
    if (spool == nullptr)
        return {};
    for (const auto& text : texts)
        spool->keep ("a.log", text, 1, true);
    return spool->getPath();
}

TEST (LogSpoolTest, AnEndedProcesssSpoolIsAdoptedAndWhatItsAdopterReleasedStaysReleased)
{
    TemporaryFolder folder;
    ASSERT_FALSE (leaveSpool (folder.path, {"one\n", "two\n"}).empty());
    {
        auto adopted = LogSpool::adoptLeft (folder.path, 16);
        ASSERT_EQ (adopted.size(), 1u);
        const auto kept = adopted[0]->getKept();
        ASSERT_EQ (kept.size(), 2u);
        EXPECT_EQ (kept[0].text, "one\n");
        EXPECT_EQ (adopted[0]->getProcessId(), (int) ::getpid());
        EXPECT_TRUE (adopted[0]->release (kept[0].claim));
    }
    // Its adopter ended too: the next one finds only what was not released.
    auto again = LogSpool::adoptLeft (folder.path, 16);
    ASSERT_EQ (again.size(), 1u);
    const auto kept = again[0]->getKept();
    ASSERT_EQ (kept.size(), 1u);
    EXPECT_EQ (kept[0].text, "two\n");
}

// What is not a whole spool of this program's, left in the folder.
TEST (LogSpoolTest, ASpoolCutShortOrReachedThroughAHardLinkIsNeverAdoptedAndOnlyItsNameInTheFolderGoes)
{
    struct Case
    {
        const char* name;
        bool isLinked;
        off_t cutTo; // -1: whole
    };
    for (const auto& c : {Case{"cut in its slots", false, 20000}, Case{"cut in its header", false, 10}, Case{"emptied", false, 0},
                          Case{"hard-linked from outside", true, -1}})
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder folder, outside;
        const auto path = leaveSpool (folder.path, {"text\n"});
        ASSERT_FALSE (path.empty());
        if (c.cutTo >= 0)
        {
            ASSERT_EQ (::truncate (path.c_str(), c.cutTo), 0);
        }
        const auto other = outside.path + "/elsewhere";
        if (c.isLinked)
        {
            ASSERT_EQ (::link (path.c_str(), other.c_str()), 0);
        }
        const auto before = c.isLinked ? readAll (other) : std::string();

        EXPECT_TRUE (LogSpool::adoptLeft (folder.path, 16).empty());
        EXPECT_TRUE (spoolNamesIn (folder.path).empty());
        if (c.isLinked)
        {
            EXPECT_EQ (readAll (other), before) << "the file behind the link was written";
        }
    }
}

TEST (LogSpoolTest, AnotherUsersSpoolIsLeftAsItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    TemporaryFolder folder;
    const auto path = leaveSpool (folder.path, {"text\n"});
    ASSERT_FALSE (path.empty());
    ASSERT_EQ (::chown (path.c_str(), 65534, 65534), 0);
    const auto before = readAll (path);
    EXPECT_TRUE (LogSpool::adoptLeft (folder.path, 16).empty());
    EXPECT_EQ (readAll (path), before);
    EXPECT_EQ (spoolNamesIn (folder.path).size(), 1u);
}

// A process marks its text with where it goes, writes it, and dies before it releases it: the
// text is in the log once, and the next process must not append it again. A text marked whose
// write did not land (or a like text elsewhere in the log) still waits.
TEST (LogSpoolTest, ATextItsProcessWroteBeforeItDiedIsNotAdoptedAgain)
{
    struct Case
    {
        const char* name;
        bool isWritten;
        std::string logBefore;
        bool isExpectedLeft;
    };
    const std::string text = "ERROR - the same record\r\n";
    for (const auto& c : {Case{"written at its mark", true, "earlier\r\n", false},
                          Case{"not written at its mark", false, "earlier\r\n", true},
                          Case{"a like text before its mark only", false, text, true}})
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder folder;
        const auto log = folder.path + "/a.log";
        writeAll (log, c.logBefore);
        {
            auto failure = 0;
            auto spool = LogSpool::make (folder.path, failure);
            ASSERT_NE (spool, nullptr) << std::strerror (failure);
            const auto claim = spool->keep ("a.log", text, 1, true);
            ASSERT_NE (claim, 0u);
            struct stat info
            {
            };
            ASSERT_EQ (::stat (log.c_str(), &info), 0);
            ASSERT_TRUE (spool->markWriting (claim, info.st_dev, info.st_ino, (std::uint64_t) info.st_size));
            if (c.isWritten)
                writeAll (log, c.logBefore + text);
        }
        auto adopted = LogSpool::adoptLeft (folder.path, 16);
        ASSERT_EQ (adopted.size(), c.isExpectedLeft ? 1u : 0u);
        if (c.isExpectedLeft)
        {
            const auto kept = adopted[0]->getKept();
            ASSERT_EQ (kept.size(), 1u);
            EXPECT_EQ (kept[0].text, text);
        }
        else
        {
            EXPECT_TRUE (spoolNamesIn (folder.path).empty()) << "a spool that holds nothing left to write stays";
        }
    }
}

// The same for a text an adopter wrote for a process that ended before it, marked through the
// adopted spool's file.
TEST (LogSpoolTest, ALeftTextItsAdopterWroteBeforeItDiedIsNotAdoptedAgain)
{
    TemporaryFolder folder;
    const auto log = folder.path + "/a.log";
    const std::string text = "ERROR - left\r\n", words = "[left by process 1, which ended before writing it] ";
    writeAll (log, "");
    ASSERT_FALSE (leaveSpool (folder.path, {text}).empty());
    {
        auto adopted = LogSpool::adoptLeft (folder.path, 16);
        ASSERT_EQ (adopted.size(), 1u);
        const auto kept = adopted[0]->getKept();
        ASSERT_EQ (kept.size(), 1u);
        struct stat info
        {
        };
        ASSERT_EQ (::stat (log.c_str(), &info), 0);
        ASSERT_TRUE (adopted[0]->markWriting (kept[0].claim, info.st_dev, info.st_ino, words.size()));
        writeAll (log, words + text);
    }
    EXPECT_TRUE (LogSpool::adoptLeft (folder.path, 16).empty());
    EXPECT_TRUE (spoolNamesIn (folder.path).empty());
}
} // namespace
