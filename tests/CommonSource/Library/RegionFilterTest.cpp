#include "AudioTestLibraries.h"
#include "TestEnvironment.h"

#include <CommonSource/Audio/Library/ClusteringSearch.h>
#include <CommonSource/Audio/Library/RegionEntry.h>
#include <gtest/gtest.h>

using sonaplex::audio::ClusteringSearch;
using sonaplex::audio::RegionEntry;
using namespace sonaplex::audio::test;

namespace
{
using IdName = std::pair<int, int>;

std::vector<IdName> pointsOf (const ClusteringSearch& search)
{
    std::vector<IdName> out;
    for (const auto& p : search.getPoints())
        out.emplace_back (p.id, p.name);
    return out;
}

std::vector<IdName> sqliteIdNames (const juce::File& database, const juce::String& where)
{
    std::vector<IdName> out;
    const auto result = runSqlite (database, "SELECT ID, name FROM AllTablesSC WHERE " + where + " ORDER BY y, rowid;");
    for (const auto& line : juce::StringArray::fromLines (result.output.trim()))
        if (line.isNotEmpty())
            out.emplace_back (line.upToFirstOccurrenceOf ("|", false, false).getIntValue(), line.fromFirstOccurrenceOf ("|", false, false).getIntValue());
    return out;
}

bool loadWithRegions (ClusteringSearch& search, const juce::File& database, const juce::String& regions)
{
    std::map<int, juce::String> idToPath;
    search.checkAudioFiles (database.getFullPathName(), idToPath);
    search.setRegionString (regions);
    return search.loadDatabase (database.getFullPathName());
}
} // namespace

TEST (RegionFilterTest, RegionStringsParseAsTheVoiceWritesThem)
{
    struct Case
    {
        juce::String text;
        std::vector<RegionEntry> expected;
    };
    const std::vector<Case> cases{
        {"", {}},
        {"0-0,0-1,0.25-0.5", {{false, 0.0f, 0.0f}, {true, 0.0f, 1.0f}, {true, 0.25f, 0.5f}}},
        {"0-1,stop,0-0", {{true, 0.0f, 1.0f}}},
        {" 0.5 - 2 ", {{true, 0.5f, 1.0f}}},
        {"0.8-0.2", {{true, 0.8f, 0.8f}}},
        {"1.5-3", {{true, 1.0f, 1.0f}}},
        {"0-0,", {{false, 0.0f, 0.0f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto entries = RegionEntry::parseList (c.text);
        ASSERT_EQ (entries.size(), c.expected.size());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ (entries[i].included, c.expected[i].included);
            EXPECT_EQ (entries[i].start, c.expected[i].start);
            EXPECT_EQ (entries[i].end, c.expected[i].end);
        }
    }
}

TEST (RegionFilterTest, RegionsOfARealLibrarySelectExactlyTheirFrames)
{
    const auto& library = getRealLibrary();
    ClusteringSearch probe;
    ASSERT_TRUE (loadWithRegions (probe, library.database, ""));
    const auto ids = probe.getSoundIds();
    ASSERT_EQ (ids.size(), 3u);
    const auto lastFrame = runSqlite (library.database, "SELECT MAX(ID) FROM AllTablesSC WHERE name = " + juce::String (ids[2]) + ";").output.trim().getIntValue();
    const auto end = static_cast<float> (lastFrame + 256);
    const auto first = static_cast<int> (end * 0.25f);
    const auto last = static_cast<int> (end * 0.5f);

    struct Case
    {
        juce::String regions;
        juce::String where;
        bool expectedLoad;
    };
    const auto id = [&ids] (size_t i)
    { return juce::String (ids[i]); };
    const std::vector<Case> cases{
        {"0-0,0-1,0.25-0.5", "name = " + id (1) + " OR (name = " + id (2) + " AND ID >= " + juce::String (first) + " AND ID <= " + juce::String (last) + ")", true},
        {"0-1,stop,0-0", "name = " + id (0), true},
        {"1-1,0-0,0-1", "name = " + id (0) + " AND ID >= 1000000000 OR name = " + id (2), true},
        // Every sound excluded: the filter itself selects the silence row, which is a valid library.
        {"0-0,0-0,0-0", "name = 1111111", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.regions);
        ClusteringSearch search;
        EXPECT_EQ (loadWithRegions (search, library.database, c.regions), c.expectedLoad);
        const auto expected = sqliteIdNames (library.database, c.where);
        ASSERT_FALSE (expected.empty());
        EXPECT_EQ (pointsOf (search), expected);
        for (const auto& t : search.getTransients())
            EXPECT_TRUE (std::find (expected.begin(), expected.end(), IdName (t.id, t.name)) != expected.end());
    }
}

TEST (RegionFilterTest, TwoThousandSoundsWithARegionEachFilterInMemory)
{
    sonaplex::test::ScopedTempFolder temp;
    // Sound j has id 1000000 + 7j, file "sNNNN.wav", four frames; the file table is written backwards.
    const auto database = makeDatabase (temp.get(),
                                        "WITH RECURSIVE n(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM n WHERE j < 1999)"
                                        " INSERT INTO hashcodeTOfilename SELECT 1000000 + 7 * j, 'abc', printf('s%04d.wav', j), '/nowhere/' || j FROM n ORDER BY j DESC;"
                                        "WITH RECURSIVE n(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM n WHERE j < 1999), k(f) AS (VALUES (0), (1), (2), (3))"
                                        " INSERT INTO AllTablesSC SELECT 256 * f, 1000000 + 7 * j, ((j * 37 + f * 11) % 100) / 100.0, ((j * 7919 + f * 104729) % 20000) + 1, 0.5, '', 0, -1, 0, 0"
                                        " FROM n, k ORDER BY 4;"
                                        "INSERT INTO AllTablesSC VALUES (0, 1111111, 0, 0, 1, '', 0, -1, 0, 0);");
    ASSERT_TRUE (database.existsAsFile());

    juce::StringArray regions;
    for (int j = 0; j < 2000; ++j)
        regions.add (j % 3 == 0 ? "0-0" : (j % 3 == 1 ? "0-1" : "0.25-0.5"));

    ClusteringSearch search;
    EXPECT_TRUE (loadWithRegions (search, database, regions.joinIntoString (",")));
    const auto expected = sqliteIdNames (database, "((name - 1000000) / 7) % 3 = 1 OR (((name - 1000000) / 7) % 3 = 2 AND ID >= 256 AND ID <= 512)");
    EXPECT_EQ (expected.size(), 4000u);
    EXPECT_EQ (pointsOf (search), expected);

    // The same filter as one SQL expression is more than SQLite takes.
    juce::StringArray clauses;
    for (int j = 0; j < 2000; ++j)
        if (j % 3 == 1)
            clauses.add ("name = " + juce::String (1000000 + 7 * j));
        else if (j % 3 == 2)
            clauses.add ("( name = " + juce::String (1000000 + 7 * j) + " and ID >= 256 and ID <= 512 )");
    const auto spliced = runSqlite (database, "select ID, x, y, z, name from AllTablesSC where " + clauses.joinIntoString (" or ") + ";");
    EXPECT_TRUE (spliced.output.contains ("Expression tree is too large")) << spliced.output.substring (0, 200);
}

TEST (RegionFilterTest, RegionLengthsPairWithTheirSoundsByIdAndPointsComeInAscendingY)
{
    sonaplex::test::ScopedTempFolder temp;
    // "b.wav" (3000001) is long and comes first in the tables; "a.wav" (3000002) is short and first in the file list.
    juce::String rows = "INSERT INTO hashcodeTOfilename VALUES (3000001, 'h', 'b.wav', ''), (3000002, 'h', 'a.wav', '');"
                        "INSERT INTO AllTablesSC VALUES ";
    for (int f = 10; f >= 0; --f)
        rows << "(" << f * 256 << ", 3000001, 0.5, " << 1000 - f * 10 << ", 0.5, '', 0, -1, 0, 0), ";
    rows << "(0, 3000002, 0.5, 900, 0.5, '', 0, -1, 0, 0), (256, 3000002, 0.5, 10, 0.5, '', 0, -1, 0, 0);";
    const auto database = makeDatabase (temp.get(), rows);
    ASSERT_TRUE (database.existsAsFile());

    ClusteringSearch search;
    ASSERT_TRUE (loadWithRegions (search, database, "0-0,0-0.5"));
    // 2816 samples long: frames 0 .. int (2816 * 0.5) = 1408.
    const auto expected = sqliteIdNames (database, "name = 3000001 AND ID <= 1408");
    EXPECT_EQ (expected.size(), 6u);
    EXPECT_EQ (pointsOf (search), expected);

    ClusteringSearch all;
    ASSERT_TRUE (loadWithRegions (all, database, ""));
    const auto& points = all.getPoints();
    ASSERT_EQ (points.size(), 13u);
    EXPECT_TRUE (std::is_sorted (points.begin(), points.end(), [] (const auto& a, const auto& b)
                                 { return a.y < b.y; }));
    // Equal y keeps the table's order: frame 2560 of b.wav was written before frame 0 of a.wav.
    const auto tie = std::find_if (points.begin(), points.end(), [] (const auto& p)
                                   { return p.y == 900.0f; });
    ASSERT_NE (tie, points.end());
    ASSERT_NE (tie + 1, points.end());
    EXPECT_EQ (tie->name, 3000001);
    EXPECT_EQ ((tie + 1)->name, 3000002);
}
