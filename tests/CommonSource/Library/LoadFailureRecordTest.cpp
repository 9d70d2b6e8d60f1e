// The rules of what is told of a failure: once while it stands, again when it is another.
#include "AudioTestLibraries.h"
#include "MessagePump.h"
#include "TestEnvironment.h"
#include "VoiceTestRig.h"

#include <CommonSource/Audio/Library/LibraryReader.h>
#include <CommonSource/Audio/Library/LoadFailureRecord.h>
#include <Source/Constants/LibraryFolders.h>
#include <corpusmaker/engine/LibraryBuilder.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

using sonaplex::audio::LoadFailureRecord;

namespace
{
// The libraries folder's "R96", made anew without analysis data: every voice that reads it fails
// with 162. Empty when it could not be made.
juce::File makeLibraryWithoutAnalysis()
{
    const auto library = getLibrariesFolder().getChildFile ("R96");
    library.deleteRecursively();
    if (!library.createDirectory() || !library.getChildFile ("read me.txt").replaceWithText ("no analysis yet"))
        return {};
    return library;
}

// Voices sharing one record, each naming the library as spelled, played until every one has read
// it; the lines and messages they told between them. The voices stay, holding the record, until
// the caller clears them.
struct SpelledVoices
{
    std::vector<std::unique_ptr<sonaplex::audio::test::VoiceTestRig>> rigs;
    juce::StringArray lines, messages;
};

bool playSpellings (const juce::StringArray& spellings, LoadFailureRecord& shared, SpelledVoices& voices)
{
    using sonaplex::audio::test::VoiceTestRig;
    for (const auto& spelling : spellings)
    {
        voices.rigs.push_back (std::make_unique<VoiceTestRig>());
        voices.rigs.back()->voice->shareFailureRecord (shared);
        voices.rigs.back()->setLibraryPath (spelling);
    }
    juce::AudioBuffer<float> hop (2, 256);
    const auto allRead = sonaplex::test::pumpUntil ([&]
                                                    {
                                                        for (auto& rig : voices.rigs)
                                                        {
                                                            hop.clear();
                                                            rig->processHop (hop);
                                                            rig->voice->deliverReports();
                                                        }
                                                        return std::all_of (voices.rigs.begin(), voices.rigs.end(), [] (const auto& rig)
                                                                            { return rig->voice->getNumLoadsFinished() > 0 && !rig->voice->isLoaderBusy(); }); },
                                                    sonaplex::test::waitLimitMs);
    for (auto& rig : voices.rigs)
    {
        rig->voice->deliverReports();
        voices.lines.addArray (rig->events.lines);
        voices.messages.addArray (rig->events.messages);
    }
    return allRead;
}
} // namespace

TEST (LoadFailureRecord, AFailureIsToldOnceWhileItStandsAndAgainWhenItIsAnother)
{
    const LoadFailureRecord::Failure told{"/libraries/Kit", "325@48000", "stamp 1"};
    constexpr double quiet = LoadFailureRecord::quietMs;
    const struct
    {
        const char* what;
        std::function<void (LoadFailureRecord&)> between; // after voice 1 told `told` at 0 ms
        int voice;
        LoadFailureRecord::Failure met;
        double atMs;
        bool isNews;
    } cases[] = {
        {"the same voice meets it again", {}, 1, told, 10.0, false},
        {"another voice meets it", {}, 2, told, 10.0, false},
        {"another kind in the same library", {}, 1, {told.libraryPath, "302", told.stamp}, 10.0, true},
        {"another rate's missing data", {}, 2, {told.libraryPath, "325@96000", told.stamp}, 10.0, true},
        {"the library changed on disk since", {}, 2, {told.libraryPath, told.kind, "stamp 2"}, 10.0, true},
        {"another library", {}, 2, {"/libraries/Other", told.kind, told.stamp}, 10.0, true},
        {"the voice was given another library, and a moment later meets it again", [] (LoadFailureRecord& r)
         { r.voiceMovedOn (1, "/libraries/Other", 20.0); },
         1,
         told,
         20.0 + quiet / 2,
         false},
        {"every voice moved on from it a while ago", [] (LoadFailureRecord& r)
         { r.voiceMovedOn (1, {}, 20.0); },
         2,
         told,
         20.0 + quiet,
         true},
        {"a voice still meets it, long after", [] (LoadFailureRecord& r)
         { r.voiceMovedOn (2, {}, 20.0); },
         3,
         told,
         20.0 + 10 * quiet,
         false},
        {"the voice kept the library it was given again", [&told] (LoadFailureRecord& r)
         { r.voiceMovedOn (1, told.libraryPath, 20.0); },
         2,
         told,
         20.0 + 10 * quiet,
         false},
        {"the library loaded, or was chosen again", [&told] (LoadFailureRecord& r)
         { r.forgetLibrary (told.libraryPath); },
         1,
         told,
         20.0,
         true},
        {"chosen again after it was told", [&told] (LoadFailureRecord& r)
         { r.forgetLibrary (told.libraryPath, 5.0); },
         1,
         told,
         20.0,
         true},
        // The asked voice's teller follows the ask late: what another voice met after the ask is
        // the ask's own news, told already.
        {"chosen again before it was told", [&told] (LoadFailureRecord& r)
         { r.forgetLibrary (told.libraryPath, -5.0); },
         1,
         told,
         20.0,
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LoadFailureRecord record;
        ASSERT_TRUE (record.meet (1, told, 0.0));
        if (c.between)
            c.between (record);
        EXPECT_EQ (record.meet (c.voice, c.met, c.atMs), c.isNews);
    }
}

TEST (LoadFailureRecord, AVoiceThatMeetsAnotherFailureOfItsLibraryNoLongerMeetsTheOneBefore)
{
    const LoadFailureRecord::Failure first{"/libraries/Kit", "325@48000", "stamp 1"}, second{"/libraries/Kit", "302", "stamp 2"};
    LoadFailureRecord record;
    ASSERT_TRUE (record.meet (1, first, 0.0));
    ASSERT_TRUE (record.meet (1, second, 10.0));
    // The first stands no more for anyone: once quiet, it is news again.
    EXPECT_TRUE (record.meet (2, first, 10.0 + LoadFailureRecord::quietMs));
}

TEST (LoadFailureRecord, OneLibrarySpelledThreeWaysIsOneFailureToldOnce)
{
    // A library without analysis data, named by three voices three ways.
    const auto library = makeLibraryWithoutAnalysis();
    ASSERT_NE (library, juce::File());
    const auto root = getLibrariesFolder().getFullPathName();
    const juce::StringArray spellings{root + "/R96/", root + "//R96", root + "/./R96"};

    // The same failure through the record's own entries: one failure, held and forgotten as one.
    const auto failureAt = [] (const juce::String& path)
    {
        auto report = sonaplex::audio::LoadReport::error ("162", "no analysis data");
        report.libraryPath = path;
        report.stamp = sonaplex::audio::LibraryReader::stampOfLibrary (path);
        return LoadFailureRecord::failureOf (report);
    };
    LoadFailureRecord record;
    for (int i = 0; i < spellings.size(); ++i)
    {
        SCOPED_TRACE (spellings[i]);
        EXPECT_EQ (failureAt (spellings[i]), failureAt (library.getFullPathName()));
        EXPECT_EQ (record.meet (i + 1, failureAt (spellings[i]), 0.0), i == 0);
    }
    record.forgetLibrary (spellings[2]);
    EXPECT_TRUE (record.meet (9, failureAt (spellings[0]), 0.0));

    // Three voices reading it, each spelling it its own way, tell it once between them.
    LoadFailureRecord shared;
    SpelledVoices voices;
    ASSERT_TRUE (playSpellings (spellings, shared, voices));
    EXPECT_EQ (voices.lines, juce::StringArray ("162"));
    voices.rigs.clear();
    library.deleteRecursively();
}

TEST (LoadFailureRecord, ANewSessionIsTellingAnewOnceEveryInstanceWentWhileOverlappingInstancesAreOneSession)
{
    const LoadFailureRecord::Failure gone{"/libraries/Kit", "521", ""};
    LoadFailureRecord record;
    auto first = std::make_unique<LoadFailureRecord::InstanceHold> (record);
    ASSERT_TRUE (record.meet (1, gone, 0.0));

    // A host replacing the instance makes the new one before the old goes (JUCE's LV2 hosting at
    // each prepare): one session, told once.
    auto second = std::make_unique<LoadFailureRecord::InstanceHold> (record);
    record.voiceMovedOn (1, {}, 10.0);
    first.reset();
    EXPECT_EQ (record.instancesHolding(), 1);
    EXPECT_FALSE (record.meet (2, gone, 20.0));

    // The session closed (every instance gone, well within the quiet time) and opened again.
    record.voiceMovedOn (2, {}, 30.0);
    second.reset();
    EXPECT_EQ (record.instancesHolding(), 0);
    const LoadFailureRecord::InstanceHold reopened (record);
    EXPECT_TRUE (record.meet (3, gone, 40.0));
    EXPECT_FALSE (record.meet (4, gone, 50.0));
}

TEST (LoadFailureRecord, OneLibraryReachedThroughLinksDotsOrAnotherHomeIsOneFailureToldOnce)
{
    // A library without analysis data for the voices' rate, named by four voices four ways: as
    // the libraries folder has it, with ".." in it, through a link to the libraries folder's
    // parent, and from another home (found by its name: that home has another build of its sounds).
    const auto library = sonaplex::audio::test::realLibraryAtRates ("R96", {48000});
    ASSERT_NE (library, juce::File());
    sonaplex::test::ScopedTempFolder temp;
    const auto link = temp.get().getChildFile ("data-link");
    ASSERT_EQ (::symlink (getLibrariesFolder().getParentDirectory().getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto rootName = getLibrariesFolder().getFileName();
    const auto anotherHome = temp.get().getChildFile ("another home/.local/share/" + rootName);
    ASSERT_TRUE (anotherHome.createDirectory());
    corpusmaker::DBManager builder (anotherHome);
    ASSERT_EQ (corpusmaker::LibraryBuilder (builder).build ({sonaplex::audio::test::getRealLibrary().mediaFolder, "R96", {48000}, anotherHome, 9696}).outcome, corpusmaker::LibraryBuilder::Outcome::done);
    const juce::StringArray spellings{library.getFullPathName(), getLibrariesFolder().getFullPathName() + "/../" + rootName + "/R96", link.getFullPathName() + "/" + rootName + "/R96", anotherHome.getFullPathName() + "/R96"};

    LoadFailureRecord shared;
    SpelledVoices voices;
    ASSERT_TRUE (playSpellings (spellings, shared, voices));
    EXPECT_EQ (voices.lines, juce::StringArray ("325")) << voices.messages.joinIntoString ("\n");
    // Known by each spelling a voice used: the library chosen again by any of them is news.
    const auto failure = [] (const juce::String& path)
    {
        auto report = sonaplex::audio::LoadReport::error ("325", "no analysis data for 44100 Hz");
        report.rate = 44100.0;
        report.libraryPath = path;
        sonaplex::audio::LibraryReader::markOnDisk (path, report);
        return LoadFailureRecord::failureOf (report);
    };
    for (const auto& spelling : spellings)
    {
        SCOPED_TRACE (spelling);
        EXPECT_EQ (failure (spelling), failure (library.getFullPathName()));
        EXPECT_FALSE (shared.meet (99, failure (spelling), 0.0));
    }
    shared.forgetLibrary (spellings[2]);
    EXPECT_TRUE (shared.meet (99, failure (spellings[0]), 0.0));
    voices.rigs.clear();
    library.deleteRecursively();
}
