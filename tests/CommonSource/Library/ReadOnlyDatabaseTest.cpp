// A SQLite shared with the host (one library for the whole process, the host's and every
// plug-in's, as this test program links it): opening a library leaves its process-wide
// configuration as the host has it, whether the host used SQLite first (configured as SQLite asks,
// before any use) or the plug-in did. Each case runs in a process of its own, where nothing used
// SQLite before it.
#include "ExternalTools.h"
#include "TestEnvironment.h"

#include <CommonSource/Audio/Library/ReadOnlyDatabase.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace
{
enum class FirstUser
{
    plugin,
    host
};

// Written by the sqlite3 program, so that this process's SQLite stays unused until a case uses it.
juce::File makeDatabase()
{
    const auto file = sonaplex::test::getTestHome().getChildFile ("process-settings.db");
    file.deleteFile();
    const auto made = sonaplex::test::runProcess ({"sqlite3", file.getFullPathName(), "CREATE TABLE t (a INT); INSERT INTO t VALUES (1);"});
    return made.exitCode == 0 ? file : juce::File();
}

void countMisuse (void* misuses, int code, const char* message)
{
    if ((code & 0xff) == SQLITE_MISUSE)
    {
        ++*static_cast<int*> (misuses);
        std::fprintf (stderr, "SQLite logged a misuse: %s\n", message);
    }
}

/** What a host sees of SQLite around one library opened beside it: 0 when all is as it set it. */
int openLibraryBesideTheHost (FirstUser first)
{
    const auto database = makeDatabase();
    if (database == juce::File())
        return 2;
    static int misuses = 0;
    if (first == FirstUser::host)
    {
        // A host that logs SQLite's complaints, configured before any use as SQLite requires.
        if (sqlite3_config (SQLITE_CONFIG_LOG, &countMisuse, &misuses) != SQLITE_OK || sqlite3_initialize() != SQLITE_OK)
            return 3;
    }

    sonaplex::audio::ReadOnlyDatabase library;
    if (!library.open (database.getFullPathName()))
    {
        std::fprintf (stderr, "%s\n", library.getLastError().toRawUTF8());
        return 4;
    }
    // The host's memory figures and its heap limits rest on SQLite's memory statistics: with a
    // connection open they count its memory.
    if (sqlite3_memory_used() <= 0)
    {
        std::fprintf (stderr, "SQLite counts no memory: its memory statistics were switched off\n");
        return 5;
    }
    return misuses == 0 ? 0 : 6;
}

class ReadOnlyDatabaseDeathTest : public ::testing::TestWithParam<FirstUser>
{
};

TEST_P (ReadOnlyDatabaseDeathTest, OpeningALibraryLeavesSqlitesProcessWideSettingsToTheHost)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            const auto result = openLibraryBesideTheHost (GetParam());
            sonaplex::test::getTestHome().deleteRecursively();
            std::exit (result);
        },
        ::testing::ExitedWithCode (0),
        "");
}

INSTANTIATE_TEST_SUITE_P (WhoeverUsesSqliteFirst, ReadOnlyDatabaseDeathTest, ::testing::Values (FirstUser::plugin, FirstUser::host), [] (const auto& info)
                          { return info.param == FirstUser::plugin ? std::string ("ThePlugin") : std::string ("TheHost"); });
} // namespace
