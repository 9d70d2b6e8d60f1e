/*
 * Builds a small tree of folders and symbolic links, then runs a table of paths through
 * resolvePlace and liesWithin, comparing each answer with the place and the membership the table
 * gives.
 */
#include <TestEnvironment.h>

#include <gtest/gtest.h>
#include <platform/ResolvedPlace.h>

#include <unistd.h>

using sonaplex::platform::liesWithin;
using sonaplex::platform::resolvePlace;

TEST (ResolvedPlaceTest, APathIsWhereItsLinksLeadAndFolderIsJudgedByItsEntriesNotItsText)
{
    const sonaplex::test::ScopedTempFolder temp;
    // temp is itself below links on some machines: every expectation is made from its resolved place.
    const auto base = resolvePlace (temp.get(), true).value();
    const auto own = base.getChildFile ("own");
    // The name begins with the whole of "own", so comparing path text alone would count this
    // sibling as inside own.
    const auto outside = base.getChildFile ("own-not");
    own.getChildFile ("Sub").createDirectory();
    outside.createDirectory();
    const auto link = [] (const juce::String& target, const juce::File& at)
    { ASSERT_EQ (::symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0); };
    link (outside.getFullPathName(), own.getChildFile ("out"));
    // A relative target is read from the folder that holds the link, so this leads to own/Sub.
    link ("Sub", own.getChildFile ("in"));
    // The target is never created: a place is expected even where nothing exists yet.
    link ("../own-not/gone", own.getChildFile ("broken out"));
    // A link to itself leads nowhere, so own/loop/a has no place and lies within nothing.
    link ("loop", own.getChildFile ("loop"));
    link (own.getFullPathName(), base.getChildFile ("own link"));

    const struct
    {
        const char* path; // below base
        // When false, a link at the path's end stands for itself: own/out is then an entry of own,
        // while followed it is own-not, outside.
        bool followLast;
        const char* place; // below base; empty: none
        bool withinOwn;
    } cases[] = {
        {"own/Sub/a.txt", true, "own/Sub/a.txt", true},
        {"own/in/a.txt", true, "own/Sub/a.txt", true},
        {"own/in", false, "own/in", true},
        {"own/out/a.txt", true, "own-not/a.txt", false},
        {"own/out", true, "own-not", false},
        {"own/out", false, "own/out", true},
        {"own/broken out", true, "own-not/gone", false},
        {"own/broken out/x/../y", true, "own-not/gone/y", false},
        {"own/missing/more", true, "own/missing/more", true},
        {"own link/Sub", true, "own/Sub", true},
        {"own/Sub/../../own-not", true, "own-not", false},
        {"own/loop/a", true, "", false},
    };
    for (const auto& c : cases)
    {
        const auto path = base.getFullPathName() + "/" + c.path;
        const auto place = resolvePlace (juce::File (path), c.followLast);
        if (juce::String (c.place).isEmpty())
        {
            EXPECT_FALSE (place.has_value()) << c.path;
        }
        else
        {
            ASSERT_TRUE (place.has_value()) << c.path;
            EXPECT_EQ (place->getFullPathName(), base.getChildFile (c.place).getFullPathName()) << c.path;
        }
        // Also checked for paths without a place, which must count as outside.
        EXPECT_EQ (liesWithin (juce::File (path), own, c.followLast), c.withinOwn) << c.path;
        // The folder reached through a link is the same folder.
        EXPECT_EQ (liesWithin (juce::File (path), base.getChildFile ("own link"), c.followLast), c.withinOwn) << c.path;
    }
}
