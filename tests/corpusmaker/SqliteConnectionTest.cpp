/*
 * Builds library databases from small working databases and reads them back through querySqlite or
 * compares checksums. A rebuild gathers the block rows, from one table per file or from rows held
 * in memory, into three tables stored in sorted order, and adds one silence row. It can sort in
 * memory or leave that to SQLite, and can make the tables in parts on several threads; the tests
 * take one result as the reference and demand the same from the other ways. Stops, unusable values
 * and unreadable files must leave no sorted tables and a status that says why.
 */
#include "TestAudio.h"
#include "TestEnvironment.h"

#include <corpusmaker/engine/RowText.h>
#include <corpusmaker/engine/SqliteConnection.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

using corpusmaker::SqliteConnection;
using corpusmaker::test::querySqlite;

namespace
{
// Creates the file if it is missing and runs the statements in order. An ASSERT that fails here
// leaves only this helper: the failure is recorded, but the calling test goes on.
void makeWorkingDatabase (const juce::File& file, const juce::StringArray& statements)
{
    SqliteConnection db;
    ASSERT_TRUE (db.open (file).isOk());
    for (const auto& sql : statements)
        ASSERT_TRUE (db.execute (sql).isOk()) << sql;
}

// One file's many block rows: row i (from 0) takes the values of the columns after ID and name from
// the SQL expressions in values, which may read i.
void makeOneFileWorkingDatabase (const juce::File& file, int rows, const juce::String& values)
{
    // The recursion adds one row after its condition last holds, hence rows - 1: with rows = 3 it
    // yields i = 0, 1, 2 and the IDs 0, 256, 512.
    makeWorkingDatabase (file, {
                                   "CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT,filename TEXT, fileURL TEXT);",
                                   "INSERT INTO hashcodeTOfilename VALUES ('2000000', 'abc', 'a.wav', '/a.wav');",
                                   "CREATE TABLE tessiv2000000 (ID INT PRIMARY KEY, name INT, x TEXT, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT);",
                                   "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + juce::String (rows - 1) + ") " + "INSERT INTO tessiv2000000 SELECT i * 256, 2000000, " + values + " FROM n;",
                               });
}
} // namespace

TEST (SqliteConnectionTest, RebuildMergesEveryBlockTableIntoSortedTablesWithSilence)
{
    const sonaplex::test::ScopedTempFolder temp;
    const auto working = temp.get().getChildFile ("Z_44100_256.db");
    const auto target = temp.get().getChildFile ("Clustered_44100_256.db");
    // A table name with a quote and a blank must be merged as a name, never run as SQL.
    makeWorkingDatabase (working, {
                                      "CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT,filename TEXT, fileURL TEXT);",
                                      "INSERT INTO hashcodeTOfilename VALUES ('2000000', 'abc', 'a.wav', '/a.wav');",
                                      "CREATE TABLE tessiv2000000 (ID INT PRIMARY KEY, name INT, x TEXT, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT);",
                                      "INSERT INTO tessiv2000000 VALUES (0, '2000000', '0.5', '300', '0.2', '1.00000', '0.1', '-1', '0', '0');",
                                      "INSERT INTO tessiv2000000 VALUES (256, '2000000', '0.25', '100', '0.9', '1.00000', '0.1', '300', '0.7', '12');",
                                      "CREATE TABLE \"odd\"\" name\" (ID INT PRIMARY KEY, name INT, x TEXT, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT);",
                                      "INSERT INTO \"odd\"\" name\" VALUES (0, '3000000', '0.75', '50', '0.5', '', '0.3', '-1', '0', '0');",
                                  });

    // The second block table is the one with the awkward name; its row has to turn up in all three
    // sorted tables below.
    SqliteConnection connection;
    ASSERT_TRUE (connection.buildLibraryDatabase (working, target).isOk()) << connection.getLastStatus().describe();

    // The block tables themselves are not carried over, only the three sorted tables and the file
    // list.
    EXPECT_EQ (querySqlite (target, "select name from sqlite_master where type='table' order by name;"),
               "AllTablesFAV\nAllTablesSC\nAllTablesSF\nhashcodeTOfilename");
    // There is no ORDER BY on purpose: SQLite then reads the table in stored order, so this shows
    // that the rows were written sorted by y. The silence row, with y = 0, comes first.
    EXPECT_EQ (querySqlite (target, "select name, y from AllTablesSC;"), "1111111|0.0\n3000000|50.0\n2000000|100.0\n2000000|300.0");
    // x is TEXT in the block tables but has to arrive as a number, and this table is the one
    // sorted by it.
    EXPECT_EQ (querySqlite (target, "select x, typeof(x) from AllTablesFAV;"), "0.0|real\n0.25|real\n0.5|real\n0.75|real");
    // The third table holds the same rows sorted by z.
    EXPECT_EQ (querySqlite (target, "select z from AllTablesSF;"), "0.0\n0.2\n0.5\n0.9");
    // The silence entry follows the copied files, under the name 1111111 that its row has in the
    // sorted tables, and with an empty URL.
    EXPECT_EQ (querySqlite (target, "select hashcodeInt, filename, fileURL from hashcodeTOfilename;"), "2000000|a.wav|/a.wav\n1111111|silence|");
    // Spells out the whole silence row: w is an empty text, q is -1 and the remaining values after
    // the name are 0.
    EXPECT_EQ (querySqlite (target, "select ID, name, x, y, z, w, p, q, r, s from AllTablesSC where name = 1111111;"), "0|1111111|0.0|0.0|0.0||0.0|-1|0.0|0");
    EXPECT_EQ (querySqlite (working, "select count(*) from sqlite_master where type = 'table';"), "3"); // the working file is left alone
}

TEST (SqliteConnectionTest, AnEmptyWorkingDatabaseGivesOnlyTheSilenceRow)
{
    const sonaplex::test::ScopedTempFolder temp;
    const auto working = temp.get().getChildFile ("Z.db");
    const auto target = temp.get().getChildFile ("Clustered.db");
    // No statements at all, so the working database has neither block tables nor a file list.
    makeWorkingDatabase (working, {});

    SqliteConnection connection;
    ASSERT_TRUE (connection.buildLibraryDatabase (working, target).isOk());
    // The three counts come back one per line; each table holds just the silence row.
    EXPECT_EQ (querySqlite (target, "select count(*) from AllTablesFAV; select count(*) from AllTablesSC; select count(*) from AllTablesSF;"), "1\n1\n1");
    // The file list is not invented when the working database has none, so here the silence row
    // has no entry that names it.
    EXPECT_EQ (querySqlite (target, "select count(*) from sqlite_master where name = 'hashcodeTOfilename';"), "0");
}

TEST (SqliteConnectionTest, RebuildingReplacesAnOlderLibraryDatabase)
{
    const sonaplex::test::ScopedTempFolder temp;
    const auto working = temp.get().getChildFile ("Z.db");
    const auto target = temp.get().getChildFile ("Clustered.db");
    makeWorkingDatabase (working, {});
    // The target already exists as a valid database with a foreign table in it.
    makeWorkingDatabase (target, {"CREATE TABLE stale (a INT);"});

    SqliteConnection connection;
    ASSERT_TRUE (connection.buildLibraryDatabase (working, target).isOk());
    // The old table must be gone, so the rebuild starts afresh instead of adding to what it finds.
    EXPECT_EQ (querySqlite (target, "select count(*) from sqlite_master where name = 'stale';"), "0");
}

TEST (SqliteConnectionTest, FailuresAreReportedNotSwallowed)
{
    const sonaplex::test::ScopedTempFolder temp;
    SqliteConnection connection;

    // A folder where the database should be cannot be opened.
    const auto folder = temp.get().getChildFile ("folder.db");
    ASSERT_TRUE (folder.createDirectory());
    const auto opened = connection.open (folder);
    EXPECT_FALSE (opened.isOk());
    // This flag separates a failure of the database as such from the failure of one statement,
    // which is checked further down.
    EXPECT_TRUE (opened.affectsWholeDatabase());

    // A file that is no database fails at open, not halfway through a build.
    const auto text = temp.get().getChildFile ("text.db");
    // 1500 bytes of text, longer than SQLite's 100-byte file header. SQLite itself reads the
    // header only on first access, so open has to touch the content for the failure to show here.
    ASSERT_TRUE (text.replaceWithText (juce::String::repeatedString ("not a database ", 100)));
    EXPECT_FALSE (connection.open (text).isOk());

    // The same connection object must still be usable after two failed opens.
    ASSERT_TRUE (connection.open (temp.get().getChildFile ("ok.db")).isOk());
    const auto bad = connection.execute ("INSERT INTO missing VALUES (1);");
    EXPECT_FALSE (bad.isOk());
    // A missing table concerns this one statement; the database is still good for others.
    EXPECT_FALSE (bad.affectsWholeDatabase());
    EXPECT_TRUE (bad.message.contains ("missing"));
}

TEST (SqliteConnectionTest, AStopEndsTheRebuildAndLeavesNoHalfRebuiltTables)
{
    const sonaplex::test::ScopedTempFolder temp;
    const auto working = temp.get().getChildFile ("Z_44100_256.db");
    // Many rows, so that the rebuild runs long enough to be asked often.
    makeOneFileWorkingDatabase (working, 60000, "(i % 97) / 97.0, i % 5000, (i % 13) / 13.0, '1.00000', 0.1, -1, 0, 0");

    // A run that is never stopped counts how often the check is asked, so that the stops below can
    // be placed at the start, a third and two thirds of the way through.
    int checks = 0;
    {
        SqliteConnection counting;
        counting.setStopCheck ([&]
                               { ++checks; return false; });
        ASSERT_TRUE (counting.buildLibraryDatabase (working, temp.get().getChildFile ("counted.db")).isOk());
    }
    ASSERT_GT (checks, 50) << "a stop would wait for the whole rebuild";

    // The assertion above guarantees at least 51 checks, so these three points differ: 1, 17 and
    // 34 at the least.
    for (const int stopAt : {1, checks / 3, checks * 2 / 3})
    {
        const auto target = temp.get().getChildFile ("stopped " + juce::String (stopAt) + ".db");
        SqliteConnection connection;
        int calls = 0;
        // Uses >= so that the answer stays yes once the point is reached, however often it is
        // asked again.
        connection.setStopCheck ([&]
                                 { return ++calls >= stopAt; });
        const auto status = connection.buildLibraryDatabase (working, target);
        // SQLite keeps the primary result code in the low eight bits, so the mask also accepts an
        // extended form of the interrupt code.
        EXPECT_EQ (status.code & 0xff, SQLITE_INTERRUPT) << "stop at " << stopAt << " of " << checks << ": " << status.describe();
        // After the first yes the check may be asked at most once more; a larger count would mean
        // that work went on after the stop.
        EXPECT_LE (calls, stopAt + 1) << "stop at " << stopAt;
        // Either outcome is accepted, no file at all or a file without any of the sorted tables.
        if (target.existsAsFile())
        {
            EXPECT_EQ (querySqlite (target, "select count(*) from sqlite_master where name like 'AllTables%';"), "0") << "stop at " << stopAt;
        }
    }
}

TEST (SqliteConnectionTest, SortingInMemoryWritesTheSameTablesAsSqlitesOwnSort)
{
    const sonaplex::test::ScopedTempFolder temp;
    // Many equal keys (their order must survive) and numbers written every way a REAL column reads
    // them; two block tables, as two files give. The odd database adds x texts that a REAL column keeps
    // as text, blobs and nulls: those rows are left to SQLite's own sort, with the same result.
    const juce::String columns = "(ID INT PRIMARY KEY, name INT, x TEXT, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT)";
    // Gives 3000 rows, i from 0 to 2999, and is left open so that each table can append its own
    // expressions for the remaining columns.
    const juce::String rows = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) SELECT i * 256, ";
    // Texts that read as numbers in spite of their form: a negative zero, blanks around the
    // digits, an exponent, and one too large for a double, which becomes infinity.
    const juce::String numbers = "WHEN 3 THEN '-0' WHEN 5 THEN ' 12 ' WHEN 6 THEN '12' WHEN 7 THEN '1e999' WHEN 10 THEN '-1e-05' WHEN 12 THEN '0.0' ";
    const juce::String oddValues = "WHEN 0 THEN 'abc' WHEN 1 THEN '' WHEN 2 THEN 'nan' WHEN 4 THEN '1e5x' WHEN 8 THEN x'00ff' WHEN 9 THEN NULL WHEN 11 THEN '0x10' ";
    const auto makeWorking = [&] (const juce::String& name, bool odd)
    {
        const auto working = temp.get().getChildFile (name);
        // Remainders without a WHEN fall to the ELSE, which cycles through 41 values from -2 to 3
        // in steps of 0.125. That leaves dozens of rows for each of those keys, so a sort that
        // does not keep equal keys in order would show.
        const auto x = "CASE i % 23 " + numbers + (odd ? oddValues : juce::String()) + "ELSE printf('%g', (i % 41) / 8.0 - 2) END";
        makeWorkingDatabase (working, {
                                          "CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT,filename TEXT, fileURL TEXT);",
                                          "INSERT INTO hashcodeTOfilename VALUES ('2000000', 'abc', 'a.wav', '/a.wav');",
                                          "INSERT INTO hashcodeTOfilename VALUES ('3000000', '0123', 'b.wav', '/b.wav');",
                                          "CREATE TABLE tessiv2000000 " + columns + ";",
                                          "INSERT INTO tessiv2000000 " + rows + "'2000000', " + x + ", printf('%d', i % 7), (i % 5) / 4.0, printf('%.5f', i / 3.0), '0.1', '-1', i % 3, '0' FROM n;",
                                          "CREATE TABLE tessiv3000000 " + columns + ";",
                                          "INSERT INTO tessiv3000000 " + rows + "'3000000', " + x + ", " + (odd ? "CASE i % 9 WHEN 0 THEN 'text' ELSE (i % 11) * 0.5 END" : "(i % 11) * -0.5") + ", 0, '', 1e300, 300, 0.25, i FROM n;",
                                      });
        return working;
    };

    // Builds one library and returns its full dump. A missing budget leaves the connection's
    // default in place, while 0 forces SQLite's own sort.
    const auto build = [&] (const juce::File& working, const juce::String& name, std::optional<size_t> budget, bool inMemory)
    {
        const auto target = temp.get().getChildFile (name + ".db");
        SqliteConnection connection;
        if (budget)
            connection.setSortInMemoryBudget (*budget);
        EXPECT_TRUE (connection.buildLibraryDatabase (working, target).isOk()) << name << ": " << connection.getLastStatus().describe();
        // Makes sure the intended way was taken; otherwise two dumps could agree merely because
        // both came from the same sort.
        EXPECT_EQ (connection.wasSortedInMemory(), inMemory) << name;
        // The dump lists the schema and the rows in stored order, so comparing two of them
        // compares the order of equal keys as well.
        return querySqlite (target, ".dump");
    };

    const auto plain = makeWorking ("plain.db", false);
    // This result of SQLite's own sort is the reference for the two builds after it.
    const auto bySqlite = build (plain, "plain by sqlite", size_t{0}, false);
    // The smallest x is -2, first reached at i = 0. Both block tables have such a row, and the one
    // from the first table has to lead.
    ASSERT_TRUE (bySqlite.contains ("INSERT INTO AllTablesFAV VALUES(0,2000000,-2.0,0.0,0.0,'0.00000',")) << bySqlite.substring (0, 2000);
    // In the second table y is (i % 11) * -0.5, lowest at i = 10 with -5, so its first row has the
    // ID 10 * 256 = 2560.
    ASSERT_TRUE (bySqlite.contains ("INSERT INTO AllTablesSC VALUES(2560,3000000,")) << bySqlite.substring (0, 2000);
    EXPECT_EQ (build (plain, "plain in memory", std::nullopt, true), bySqlite);
    // 100000 bytes are too few for these 6000 rows, so the rebuild has to fall back to SQLite's
    // sort by itself.
    EXPECT_EQ (build (plain, "plain over budget", size_t{100000}, false), bySqlite);
    // Two tables of 3000 rows and the silence row.
    EXPECT_EQ (querySqlite (temp.get().getChildFile ("plain in memory.db"), "select count(*) from AllTablesSF;"), "6001");

    const auto odd = makeWorking ("odd.db", true);
    const auto oddBySqlite = build (odd, "odd by sqlite", size_t{0}, false);
    // At i = 0 the odd database has the text 'abc' for x, which must still be text in the sorted
    // table.
    ASSERT_TRUE (oddBySqlite.contains ("INSERT INTO AllTablesFAV VALUES(0,2000000,'abc',")) << oddBySqlite.substring (0, 2000);
    // Here the budget would allow a sort in memory; the values are what rules it out.
    EXPECT_EQ (build (odd, "odd left to sqlite", std::nullopt, false), oddBySqlite);
}

TEST (SqliteConnectionTest, RowsHeldInMemoryWriteTheSameFileAsTheirBlockTables)
{
    // Two files' rows as the analysis holds them (values as text, IDs as numbers), against the same
    // rows written as block tables: the same library file, whether the sort keys come with the rows
    // or are read here. Numbers come in every plain form; equal keys must keep their order.
    const sonaplex::test::ScopedTempFolder temp;
    using Row = std::vector<std::string>; // x, y, z, w, p, q, r, s
    // The rows share keys within and across the files: x is 0.5 in both, -0 meets 0, y is 12 in
    // both and z is 0.2 several times. The sort therefore has to settle ties between files.
    const std::vector<std::pair<int32_t, std::vector<Row>>> files = {
        {2000000, {{"0.5", "300", "0.2", "1.00000,0.50000", "0.1", "-1", "0", "0"}, {"-0", "12", "1e-05", "", "0.0001", "300", "0.7", "12"}, {"1e+06", "0.5", "0", "0.00000", "0", "-1", "0", "0"}}},
        {3000000, {{"0.5", "12", "-1e-05", "2.00000", "123456", "4", "1.5e-07", "9"}, {"0.25", "4.5e+20", "0.2", "0.10000", "0.1", "-1", "0", "0"}, {"0", "0", "0.2", "", "0", "-1", "0", "0"}}},
    };

    // Two working databases with the same file list: this one leaves the block rows to be handed
    // over in memory, the other also has them as tables.
    const auto filesOnly = temp.get().getChildFile ("files only.db");
    const auto everything = temp.get().getChildFile ("everything.db");
    juce::StringArray fileRows{"CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT,filename TEXT, fileURL TEXT);"};
    for (const auto& file : files)
        fileRows.add ("INSERT INTO hashcodeTOfilename VALUES ('" + juce::String (file.first) + "', 'abc', 'a.wav', '/a.wav');");
    makeWorkingDatabase (filesOnly, fileRows);
    auto blockTables = fileRows;
    for (const auto& [id, rows] : files)
    {
        blockTables.add ("CREATE TABLE tessiv" + juce::String (id) + " (ID INT PRIMARY KEY, name INT, x TEXT, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT);");
        for (size_t i = 0; i < rows.size(); ++i)
        {
            // Writes a row as the block tables have it, with quoted values: 0, '2000000', '0.5',
            // '300' and so on. The column types turn the quoted numbers into numbers.
            juce::String values = juce::String (i * 256) + ", '" + juce::String (id) + "'";
            for (const auto& value : rows[i])
                values << ", '" << value << "'";
            blockTables.add ("INSERT INTO tessiv" + juce::String (id) + " VALUES (" + values + ");");
        }
    }
    makeWorkingDatabase (everything, blockTables);

    // The held form: text back to back, the end of each value, and optionally the keys.
    struct Held
    {
        // The block ID of each row, kept as a number: 0, 256, 512.
        std::vector<int32_t> starts;
        std::string text;
        // Eight entries per row, each the offset just past its value; a value starts where the one
        // before it ended. The first row's 0.5, 300, 0.2 and 1.00000,0.50000 give 3, 6, 9 and 24.
        std::vector<uint32_t> ends;
        // Three per row, for x, y and z, the columns the three tables are sorted by.
        std::vector<double> keys;
    };
    // Sized once and left unchanged after it is filled, because the rows handed to the connection
    // are raw pointers into these buffers.
    std::vector<Held> held (files.size());
    for (size_t f = 0; f < files.size(); ++f)
    {
        for (size_t i = 0; i < files[f].second.size(); ++i)
        {
            held[f].starts.push_back (static_cast<int32_t> (i * 256));
            for (size_t c = 0; c < 8; ++c)
            {
                const auto& value = files[f].second[i][c];
                held[f].text += value;
                held[f].ends.push_back (static_cast<uint32_t> (held[f].text.size()));
                double key = 0.0;
                // Of the eight values only the first three are sort keys. A value that cannot be
                // read gets -999, which would sort to the wrong place and make the files differ.
                if (c < 3)
                    held[f].keys.push_back (corpusmaker::readPlainDecimal (value.data(), static_cast<int> (value.size()), key) ? key : -999.0);
            }
        }
    }
    // Describes the buffers without copying the text. A null key pointer tells the connection to
    // read the sort keys out of the text itself.
    const auto heldRows = [&] (bool withKeys)
    {
        std::vector<SqliteConnection::HeldBlockRows> rows;
        for (size_t f = 0; f < files.size(); ++f)
            rows.push_back ({files[f].first, held[f].starts.size(), held[f].starts.data(), held[f].text.data(), held[f].ends.data(), withKeys ? held[f].keys.data() : nullptr});
        return rows;
    };

    const auto fromTables = temp.get().getChildFile ("from tables.db");
    SqliteConnection connection;
    ASSERT_TRUE (connection.buildLibraryDatabase (everything, fromTables).isOk()) << connection.getLastStatus().describe();
    // The reference has to come from the in-memory sort as well, so that like is compared with
    // like.
    ASSERT_TRUE (connection.wasSortedInMemory());
    for (const auto withKeys : {true, false})
    {
        const auto fromHeld = temp.get().getChildFile (withKeys ? "held with keys.db" : "held.db");
        ASSERT_TRUE (connection.buildLibraryDatabase (filesOnly, fromHeld, heldRows (withKeys)).isOk()) << connection.getLastStatus().describe();
        // Equal checksums mean the same bytes throughout the file, which is stricter than equal
        // rows.
        EXPECT_EQ (corpusmaker::test::md5sumOf (fromHeld), corpusmaker::test::md5sumOf (fromTables)) << withKeys;
    }
    // Three rows have x = 0, one of them written as -0. They stay in the order of their files,
    // with silence after them, and 0.25 follows.
    EXPECT_EQ (querySqlite (fromTables, "select name, ID, x from AllTablesFAV limit 4;"), "2000000|256|0.0\n3000000|512|0.0\n1111111|0|0.0\n3000000|256|0.25");

    // Values only SQLite's own reading can place are refused, with nothing kept; so are held rows
    // beside block tables, which would leave no one order.
    for (const auto* odd : {"abc", " 12", "nan", "1e999", "0x10", "1e5x", ""})
    {
        // Works on a copy, so that each round starts again from the good text.
        auto text = held[0].text;
        // The y of the first row lies between the first and the second end, characters 3 to 6,
        // where 300 stands.
        const auto y = held[0].ends[0];
        text.replace (y, held[0].ends[1] - y, odd);
        std::vector<uint32_t> ends (held[0].ends);
        // Signed, because the new value may be shorter: the empty one gives -3, 1e999 gives +2 and
        // abc gives 0.
        const auto shift = static_cast<int64_t> (std::string (odd).size()) - static_cast<int64_t> (held[0].ends[1] - y);
        // Starts at 1, since the end of x lies before the replaced value and does not move; all
        // later ends shift by the same amount.
        for (size_t i = 1; i < ends.size(); ++i)
            ends[i] = static_cast<uint32_t> (static_cast<int64_t> (ends[i]) + shift);
        // No keys are passed, so the connection has to read the odd text itself and notice that it
        // is not a plain number.
        const std::vector<SqliteConnection::HeldBlockRows> rows{{files[0].first, held[0].starts.size(), held[0].starts.data(), text.data(), ends.data(), nullptr}};
        const auto target = temp.get().getChildFile ("odd.db");
        // This code of its own lets a caller tell unusable held rows from an ordinary SQLite
        // error.
        EXPECT_EQ (connection.buildLibraryDatabase (filesOnly, target, rows).code, SqliteConnection::kHeldRowsUnusable) << odd;
        // Not even the file list may remain, although the working database has one.
        EXPECT_EQ (querySqlite (target, "select count(*) from sqlite_master;"), "0") << odd;
    }
    // The held rows are good here; it is having them together with block tables that is refused.
    EXPECT_EQ (connection.buildLibraryDatabase (everything, temp.get().getChildFile ("both.db"), heldRows (true)).code, SQLITE_ERROR);
}

TEST (SqliteConnectionTest, TablesMadeInPartsOnSeveralThreadsAreTheSameFileAsOnOneAndAStopLeavesNothing)
{
    // Many rows with many equal keys, whose order must survive the parts; parts in memory and as
    // files beside the library database, for any number of threads.
    const sonaplex::test::ScopedTempFolder temp;
    const auto working = temp.get().getChildFile ("Z_44100_256.db");
    // y repeats every 5000 rows, so eight rows share each value, and they lie far apart in the
    // input.
    makeOneFileWorkingDatabase (working, 40000, "printf('%g', (i % 97) / 97.0), i % 5000, (i % 13) / 13.0, printf('%.5f', i / 7.0), 0.1, CASE i % 9 WHEN 0 THEN i * 256 ELSE -1 END, 0, i % 4");

    const auto build = [&] (const juce::String& name, int threads, size_t partsInMemory)
    {
        // Each build gets a folder to itself, so that a part file left beside the library can be
        // counted.
        const auto folder = temp.get().getChildFile (name);
        folder.createDirectory();
        const auto target = folder.getChildFile ("Clustered_44100_256.db");
        SqliteConnection connection;
        connection.setThreadCount (threads);
        connection.setPartsInMemoryBudget (partsInMemory);
        EXPECT_TRUE (connection.buildLibraryDatabase (working, target).isOk()) << name << ": " << connection.getLastStatus().describe();
        // The library database must be the one entry left in the folder.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << name << ": parts left behind";
        return corpusmaker::test::md5sumOf (target);
    };

    // One thread gives the reference. The budget of 256 << 20 is 268435456 bytes.
    const auto one = build ("one thread", 1, size_t{256} << 20);
    // The 40000 block rows and the silence row.
    ASSERT_EQ (querySqlite (temp.get().getChildFile ("one thread/Clustered_44100_256.db"), "select count(*) from AllTablesSC;"), "40001");
    struct Case
    {
        const char* what;
        int threads;
        size_t partsInMemory;
    };
    // A budget of 0 sends the parts to files. The thread counts include odd ones, so the tables
    // are not always cut into even shares.
    const Case cases[] = {{"three threads", 3, size_t{256} << 20}, {"five threads", 5, size_t{256} << 20}, {"eight threads", 8, size_t{256} << 20}, {"eight threads, parts in files", 8, 0}, {"thirty threads", 30, size_t{256} << 20}};
    for (const auto& c : cases)
        EXPECT_EQ (build (c.what, c.threads, c.partsInMemory), one) << c.what;

    // Held rows far wider than the analysis writes outgrow the memory their parts are given: those
    // parts are written by the rebuild's own connection, with the same file as a result.
    const auto filesOnly = temp.get().getChildFile ("wide files only.db");
    makeWorkingDatabase (filesOnly, {"CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT,filename TEXT, fileURL TEXT);", "INSERT INTO hashcodeTOfilename VALUES ('2000000', 'abc', 'a.wav', '/a.wav');"});
    // With 600 letters in w alone, these rows come to more than 18 million characters.
    constexpr size_t wideRows = 30000;
    std::vector<int32_t> starts;
    std::string text;
    std::vector<uint32_t> ends;
    for (size_t i = 0; i < wideRows; ++i)
    {
        starts.push_back (static_cast<int32_t> (i * 256));
        // to_string writes six decimals and substr keeps the first six characters, so i = 1 gives
        // 0.0112. The long text changes its letter from row to row, so rows put in the wrong place
        // would change the file.
        const std::string values[] = {std::to_string ((i % 89) / 89.0).substr (0, 6), std::to_string (i % 700), "0.5", std::string (600, static_cast<char> ('a' + i % 26)), "0.1", "-1", "0", "0"};
        for (const auto& value : values)
        {
            text += value;
            ends.push_back (static_cast<uint32_t> (text.size()));
        }
    }
    // Taken after the loop, because growing vectors and strings may move their data and leave
    // earlier pointers dangling.
    const std::vector<SqliteConnection::HeldBlockRows> held{{2000000, wideRows, starts.data(), text.data(), ends.data(), nullptr}};
    const auto buildWide = [&] (int threads)
    {
        const auto target = temp.get().getChildFile ("wide " + juce::String (threads) + ".db");
        SqliteConnection connection;
        connection.setThreadCount (threads);
        EXPECT_TRUE (connection.buildLibraryDatabase (filesOnly, target, held).isOk()) << threads << ": " << connection.getLastStatus().describe();
        return corpusmaker::test::md5sumOf (target);
    };
    // The rows and the file list are the same for both runs, so the number of threads is the one
    // thing that could make the files differ.
    EXPECT_EQ (buildWide (8), buildWide (1));

    // A stop while the parts are being made ends the rebuild like any other stop.
    for (const int stopAt : {2, 20, 60})
    {
        // A new folder for each stop, since what is left in it is counted below.
        const auto folder = temp.get().getChildFile ("stopped " + juce::String (stopAt));
        folder.createDirectory();
        const auto target = folder.getChildFile ("Clustered_44100_256.db");
        SqliteConnection connection;
        connection.setThreadCount (8);
        // Parts go to files here, so that any a stop fails to clear away can be seen in the
        // folder.
        connection.setPartsInMemoryBudget (0);
        // Atomic because the check may be asked from several threads at once.
        std::atomic<int> calls{0};
        connection.setStopCheck ([&]
                                 { return ++calls >= stopAt; });
        const auto status = connection.buildLibraryDatabase (working, target);
        EXPECT_EQ (status.code & 0xff, SQLITE_INTERRUPT) << "stop at " << stopAt << ": " << status.describe();
        // Whatever is in the folder must be the library database itself: one entry if it exists,
        // otherwise none.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), target.existsAsFile() ? 1 : 0) << "stop at " << stopAt << ": parts left behind";
        if (target.existsAsFile())
        {
            // As with a stop on one thread, the file may exist but must not contain any of the
            // sorted tables.
            EXPECT_EQ (querySqlite (target, "select count(*) from sqlite_master where name like 'AllTables%';"), "0") << "stop at " << stopAt;
        }
    }
}
