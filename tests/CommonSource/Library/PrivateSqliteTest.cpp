// Built with a SQLite of its own, as the plug-in's shared objects are: nothing else in the process
// sees that copy, so opening a library switches its memory statistics off, and voices reading side
// by side take no process-wide lock around every allocation. Runs in a process of its own, where
// nothing used SQLite before it.
#include "ExternalTools.h"
#include "TestEnvironment.h"

#include <CommonSource/Audio/Library/ReadOnlyDatabase.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace
{
int openALibraryWithASqliteOfItsOwn()
{
    // Written by the sqlite3 program, so that this process's SQLite stays unused until the open.
    const auto database = sonaplex::test::getTestHome().getChildFile ("private-sqlite.db");
    database.deleteFile();
    if (sonaplex::test::runProcess ({"sqlite3", database.getFullPathName(), "CREATE TABLE t (a INT);"}).exitCode != 0)
        return 2;
    sonaplex::audio::ReadOnlyDatabase library;
    if (!library.open (database.getFullPathName()))
    {
        std::fprintf (stderr, "%s\n", library.getLastError().toRawUTF8());
        return 3;
    }
    if (sqlite3_memory_used() != 0)
    {
        std::fprintf (stderr, "SQLite still counts its memory: %lld bytes\n", static_cast<long long> (sqlite3_memory_used()));
        return 4;
    }
    return 0;
}
} // namespace

TEST (PrivateSqliteDeathTest, OpeningALibrarySwitchesOffTheMemoryStatisticsOfASqliteOfItsOwn)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            const auto result = openALibraryWithASqliteOfItsOwn();
            sonaplex::test::getTestHome().deleteRecursively();
            std::exit (result);
        },
        ::testing::ExitedWithCode (0),
        "");
}
