/*
 * Runs a complete voice on libraries built on disk and checks its states, its reports and the
 * sound it renders. A test prepares a library folder, hands its path to a rig, pumps messages
 * until the load has ended, then renders input and measures the output. Parameters and region
 * lists are set before the path, so they are in place when loading starts. Built libraries are
 * shared between tests, so a test that changes a database works on its own copy or folder.
 */
#include "AudioTestLibraries.h"
#include "MessagePump.h"
#include "VoiceTestRig.h"

#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;

namespace
{
// The length is cut to whole samples, so 2.0 seconds give 88200, and level is the peak, not the
// RMS.
std::vector<float> sine (double frequency, double seconds, float level = 0.5f)
{
    std::vector<float> out (static_cast<size_t> (seconds * 44100.0));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = level * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * static_cast<double> (i) / 44100.0));
    return out;
}

// The frequency (5 Hz steps) with the most energy in the signal, by a Goertzel scan.
double dominantFrequency (const std::vector<float>& signal, double low, double high)
{
    // Starting below zero lets the first frequency win even with no energy, so a silent signal
    // returns low.
    double best = 0.0, bestPower = -1.0;
    for (double f = low; f <= high; f += 5.0)
    {
        const auto coefficient = 2.0 * std::cos (2.0 * juce::MathConstants<double>::pi * f / 44100.0);
        double s1 = 0.0, s2 = 0.0;
        for (const auto x : signal)
        {
            // A two-value recursion tuned to f: s1 and s2 hold the latest two results and must
            // start from zero for each frequency.
            const auto s = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        // Squared magnitude at f, taken from the last two values alone. It does not depend on the
        // signal's phase, so the grains may start anywhere in their cycle.
        const auto power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower)
        {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

// Matches a subsequence: other states may come between or repeat. For example, 4 4 2 3 3 0
// satisfies {4, 2, 3, 0}, but 4 3 2 0 stops at 3 and fails. An empty wanted list is always
// satisfied.
bool containsInOrder (const std::vector<int>& history, const std::vector<int>& wanted)
{
    size_t next = 0;
    for (const auto state : history)
        if (next < wanted.size() && state == wanted[next])
            ++next;
    return next == wanted.size();
}

juce::String historyText (const std::vector<int>& history)
{
    juce::StringArray parts;
    for (const auto state : history)
        parts.add (juce::String (state));
    return parts.joinIntoString (" ");
}

// A library built once from one sound that sox makes (the argument "OUT" names the file).
const juce::File& singleSoundLibrary (const juce::String& name, const juce::StringArray& soxArguments, const juce::String& extension)
{
    // Keeps each library for the rest of the run under its name, so a second call with the same
    // name ignores its other arguments. Map entries do not move, which keeps the returned
    // reference valid while more libraries are added.
    static std::map<juce::String, juce::File> built;
    auto& folder = built[name];
    if (folder == juce::File())
    {
        const auto media = getLibrariesFolder().getSiblingFile ("media " + name);
        media.createDirectory();
        auto arguments = soxArguments;
        arguments.set (arguments.indexOf ("OUT"), media.getChildFile ("sound" + extension).getFullPathName());
        runProcess (arguments);
        // The entry is filled only once the database exists. After a failed build it stays an
        // empty File, which callers can test for, and the next call tries again.
        if (buildLibrary (media, name, getLibrariesFolder()).existsAsFile())
            folder = getLibrariesFolder().getChildFile (name);
    }
    return folder;
}
} // namespace

TEST (TessivDSPTest, LoadsARealLibraryThroughStoppedLoadedStartingPlaying)
{
    const auto& library = getRealLibrary();
    ASSERT_TRUE (library.database.existsAsFile());
    VoiceTestRig rig;
    EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);
    ASSERT_TRUE (rig.loadAndPlay (library.libraryFolder.getFullPathName())) << historyText (rig.voice->getStateHistory());
    // Checked as a subsequence of the history, because the voice may pass through the states
    // between two looks at getState.
    EXPECT_TRUE (containsInOrder (rig.voice->getStateHistory(), {4, 2, 3, 0})) << historyText (rig.voice->getStateHistory());
    EXPECT_TRUE (rig.voice->isLibraryReady());
    EXPECT_GT (rig.voice->getSearch().getPoints().size(), 100u);
    // Loading events arrive through the message loop. The result of the wait is not needed, since
    // the size check that follows catches both a missing event and one too many.
    sonaplex::test::pumpUntil ([&]
                               { return rig.events.loading.size() >= 2; },
                               sonaplex::test::waitLimitMs);
    ASSERT_EQ (rig.events.loading.size(), 2u);
    EXPECT_TRUE (rig.events.loading[0]);
    EXPECT_FALSE (rig.events.loading[1]);
    EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
}

namespace
{
// One way for a load to fail and what the voice must tell its listeners about it. The path comes
// from a function so that the files are laid out when the case runs, not while the table is being
// built.
struct FailureCase
{
    const char* name;
    std::function<juce::String()> makePath; // the library path to set
    // The rate the rig runs at. It is part of the case because a good library still fails when it
    // holds no analysis for that rate.
    double rate;
    const char* line;           // expected report line, "" for none
    const char* textStart;      // expected start of the report text
    bool expectFilesMissing;    // reported to the listeners instead
    const char* textHolds = ""; // and what else it says
};
} // namespace

TEST (TessivDSPTest, EachFailedLoadReportsItsTextAndLeavesTheVoiceSilent)
{
    const auto& real = getRealLibrary();
    ASSERT_TRUE (real.database.existsAsFile());
    const auto root = getLibrariesFolder();

    // The lambdas capture root and real by reference, so both must live as long as the table. Each
    // case that creates files uses its own folder name, which also appears in the expected text.
    const std::vector<FailureCase> cases{
        {"no database at all", [&]
         {
             // The folder for the rate exists but is empty, so the report has to name the missing
             // file and not a missing folder.
             const auto folder = root.getChildFile ("Without Database");
             folder.getChildFile ("Clustering/44100").createDirectory();
             return folder.getFullPathName();
         },
         44100.0,
         "162",
         "The library \"Without Database\" has no analysis data: ",
         false,
         "Without Database/Clustering/44100/Clustered_44100_256.db\" is missing, and no other database is in \""},
        {"the database is a folder", [&]
         {
             // Creates a directory with the database's own name: something exists at the path, yet
             // it is not a file.
             const auto folder = root.getChildFile ("Folder Database");
             folder.getChildFile ("Clustering/44100/Clustered_44100_256.db").createDirectory();
             return folder.getFullPathName();
         },
         44100.0,
         "162",
         "The library \"Folder Database\" has no analysis data: ",
         false,
         "Clustered_44100_256.db\" is a folder, not the database file it should be"},
        {"no database for the rate", [&]
         { return real.libraryFolder.getFullPathName(); },
         48000.0,
         "325",
         "The library \"Real Drums\" has no analysis data for 48000 Hz, the rate the host plays at: it has analysis data for 44100 Hz only.",
         false},
        {"deleted library", [&]
         { return root.getChildFile ("Never Installed").getFullPathName(); },
         44100.0,
         "521",
         "The library \"Never Installed\" has been deleted.",
         false},
        {"library outside the library root", [&]
         { return real.mediaFolder.getFullPathName(); },
         44100.0,
         "521",
         "The library \"real media\" is not loaded: its folder \"",
         false,
         "\" lies outside the libraries folder \""},
        {"unreadable database", [&]
         {
             // The file sits exactly where the voice looks, so the search succeeds and the failure
             // comes from reading it.
             const auto folder = root.getChildFile ("Broken Database");
             const auto file = folder.getChildFile ("Clustering/44100/Clustered_44100_256.db");
             file.getParentDirectory().createDirectory();
             file.replaceWithText ("this is not a database at all, only text");
             return folder.getFullPathName();
         },
         44100.0,
         "302",
         "The library \"Broken Database\" could not be loaded: its analysis data is there but cannot be read",
         false},
        {"missing audio files", [&]
         {
             // The library is built while its sound still exists and the sound is deleted
             // afterwards. The database therefore stays readable and only the audio is gone.
             const auto& folder = singleSoundLibrary ("Missing Files", {"sox", sonicPiSample ("ambi_glass_rub").getFullPathName(), "-c", "1", "-r", "44100", "-b", "16", "OUT"}, ".wav");
             getLibrariesFolder().getSiblingFile ("media Missing Files").getChildFile ("sound.wav").deleteFile();
             return folder.getFullPathName();
         },
         44100.0,
         "",
         "",
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new rig for each case keeps the events and the load count of one failure out of the
        // next.
        VoiceTestRig rig (c.rate);
        const auto path = c.makePath();
        ASSERT_TRUE (path.isNotEmpty());
        rig.setLibraryPath (path);
        // Waits on the count of finished loads because the state cannot tell: the voice is stopped
        // before a failed load and still stopped after it.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return rig.voice->getNumLoadsFinished() > 0; },
                                                sonaplex::test::waitLimitMs));
        // The loader's reports were queued before its load ended: delivered now, not by the timer.
        rig.voice->deliverReports();

        // The two kinds of failure exclude each other here: missing audio is announced through its
        // own event and must not add a report line as well.
        if (c.expectFilesMissing)
        {
            EXPECT_EQ (rig.events.missingLibraries.size(), 1);
            EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.lines.joinIntoString (",");
        }
        else
        {
            ASSERT_EQ (rig.events.lines.size(), 1) << rig.events.lines.joinIntoString (",");
            EXPECT_EQ (rig.events.lines[0], c.line);
            EXPECT_TRUE (rig.events.messages[0].startsWith (c.textStart)) << rig.events.messages[0];
            EXPECT_TRUE (rig.events.messages[0].contains (c.textHolds)) << rig.events.messages[0];
        }
        // Some failures may come before any loading event, so an empty list is accepted. If there
        // are events, the last one must say that loading is over.
        if (!rig.events.loading.empty())
        {
            EXPECT_FALSE (rig.events.loading.back()); // every started load reports its end
        }

        // Half a second of noise would make a playing voice sound. The RMS is compared with
        // exactly zero, so not even a faint remainder passes.
        const auto out = rig.render (noise (0.5, 0.3f, 11));
        EXPECT_EQ (rmsOf (out, 0, out.size()), 0.0);
        EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);
    }
}

TEST (TessivDSPTest, NoFileLoadedStaysStoppedWithoutAReport)
{
    VoiceTestRig rig;
    // This is a plain phrase and not a path. The load still counts as finished, which the wait
    // below relies on, but it must not be reported as an error.
    rig.setLibraryPath ("no file loaded");
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return rig.voice->getNumLoadsFinished() > 0; },
                                            sonaplex::test::waitLimitMs));
    // Delivers whatever is queued first, otherwise the empty list could merely mean that a report
    // had not arrived yet.
    rig.voice->deliverReports();
    EXPECT_TRUE (rig.events.lines.isEmpty());
    EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);
    const auto out = rig.render (noise (0.2, 0.3f, 3));
    EXPECT_EQ (rmsOf (out, 0, out.size()), 0.0);
}

TEST (TessivDSPTest, RendersRealInputsFollowingTheirLevel)
{
    const auto& library = getRealLibrary();
    ASSERT_TRUE (library.database.existsAsFile());

    const auto speechFile = getLibrariesFolder().getSiblingFile ("speech.wav");
    runProcess ({"espeak-ng", "-w", speechFile.getFullPathName(), "The quick brown fox jumps over the lazy dog, twice over."});
    // Also shows whether the speech program worked, since the result of running it is not checked:
    // without a usable file the signal is expected to be empty.
    const auto speech = loadMono44100 (speechFile);
    ASSERT_FALSE (speech.empty()) << "espeak-ng did not speak";
    const auto drums = loadMono44100 (sonicPiSample ("loop_amen"));
    ASSERT_FALSE (drums.empty());

    // Drums and speech each get a new rig, but loud, quiet and silent passages follow one another
    // in the same voice, so it has to come down from one level to the next.
    for (const auto* input : {&drums, &speech})
    {
        VoiceTestRig rig;
        ASSERT_TRUE (rig.loadAndPlay (library.libraryFolder.getFullPathName()));
        const auto loud = rig.render (*input);
        auto quiet = *input;
        for (auto& sample : quiet)
            sample *= 0.1f;
        const auto soft = rig.render (quiet);
        const auto loudRms = rmsOf (loud, 0, loud.size());
        const auto softRms = rmsOf (soft, 0, soft.size());
        EXPECT_GT (loudRms, 0.01);
        // The level follower tracks the input's peak, so a tenth of the input gives about a tenth.
        EXPECT_NEAR (softRms / loudRms, 0.1, 0.05) << loudRms << " " << softRms;

        // One second of zeros, of which only the second half is measured. The first 22050 samples
        // leave the voice time to fade, after which the output must be exactly zero.
        const auto silent = rig.render (std::vector<float> (44100, 0.0f));
        EXPECT_EQ (rmsOf (silent, 22050, 22050), 0.0);
    }
}

TEST (TessivDSPTest, PlaybackSpeedOneDoublesTheFrequencyOfSpeedHalf)
{
    // Three seconds of a steady 440 Hz tone are the library's only sound, so any grain that is
    // picked has the same pitch.
    const auto& folder = singleSoundLibrary ("Sine 440", {"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", "OUT", "synth", "3", "sine", "440", "vol", "0.5"}, ".wav");
    ASSERT_NE (folder, juce::File());
    double measured[2] = {};
    const float speeds[2] = {0.5f, 1.0f};
    for (int i = 0; i < 2; ++i)
    {
        VoiceTestRig rig;
        TessivDSP::Parameters parameters;
        parameters.playbackSpeed = speeds[i];
        rig.voice->updateParameters (parameters);
        ASSERT_TRUE (rig.loadAndPlay (folder.getFullPathName()));
        // The input is 440 Hz at both speeds, so a change in the output's pitch can come only from
        // the playback speed.
        const auto out = rig.render (sine (440.0, 2.0, 0.3f));
        // Drops the first second, in which the voice is still starting up, and scans the second
        // one. The range holds both expected results, 440 Hz at speed 0.5 and 880 Hz at speed 1.0,
        // and the 5 Hz steps from 200 land on both.
        measured[i] = dominantFrequency ({out.begin() + 44100, out.end()}, 200.0, 1200.0);
    }
    EXPECT_NEAR (measured[0], 440.0, 10.0);
    EXPECT_NEAR (measured[1], 880.0, 15.0);
}

TEST (TessivDSPTest, TransientEngineFiresLibraryTransientsOnDrumOnsets)
{
    const auto& library = getRealLibrary();
    VoiceTestRig rig;
    TessivDSP::Parameters parameters;
    // Full mix leaves only the transients in the output, so the level check at the end cannot be
    // met by grains.
    parameters.transMainEngMix = 1.0f;
    parameters.sensitivity = 0.8f;
    rig.voice->updateParameters (parameters);
    ASSERT_TRUE (rig.loadAndPlay (library.libraryFolder.getFullPathName()));
    const auto drums = loadMono44100 (sonicPiSample ("loop_amen"));
    const auto out = rig.render (drums, true);
    EXPECT_GT (rig.voice->getNumOnsets(), 4);
    EXPECT_LE (rig.voice->getNumTransientVoices(), 10);
    EXPECT_GT (rmsOf (out, 0, out.size()), 0.001);
}

namespace
{
// Loads a library on silent hops (so that no input shapes the voice before it plays), then lets
// the onset detector's memory settle on silence: every rig starts from the same state.
bool loadOnSilence (VoiceTestRig& rig, const juce::String& path)
{
    rig.setLibraryPath (path);
    juce::AudioBuffer<float> hop (2, 256);
    // The buffer is used again for every hop and has to be cleared each time, or what the last
    // call left in it would become input.
    const auto silentHop = [&]
    {
        hop.clear();
        rig.processHop (hop, true);
    };
    // The condition does work of its own: each time it is polled it runs one silent hop, so the
    // voice keeps processing while messages are pumped for the loader.
    if (!sonaplex::test::pumpUntil ([&]
                                    {
                                        silentHop();
                                        return rig.voice->getState() == TessivDSP::playing; },
                                    sonaplex::test::waitLimitMs))
        return false;
    // Forty hops of 256 samples are 10240 samples, about 0.23 seconds at 44100 Hz.
    for (int i = 0; i < 40; ++i)
        silentHop();
    return true;
}

// Renders through a new voice each time, so two results differ only by library and mix and can be
// compared sample by sample. If the load fails, the result is empty and onsets keeps its old
// value.
std::vector<float> renderWithMix (const juce::File& library, float mix, const std::vector<float>& input, int& onsets)
{
    VoiceTestRig rig;
    TessivDSP::Parameters parameters;
    parameters.transMainEngMix = mix;
    parameters.sensitivity = 0.8f;
    rig.voice->updateParameters (parameters);
    if (!loadOnSilence (rig, library.getFullPathName()))
        return {};
    const auto out = rig.render (input, true);
    onsets = rig.voice->getNumOnsets();
    return out;
}
} // namespace

TEST (TessivDSPTest, TheTransientMixAppliesOnlyWhenTheLibraryHasTransients)
{
    ASSERT_TRUE (getRealLibrary().database.existsAsFile());
    const auto drums = loadMono44100 (sonicPiSample ("loop_amen"));
    ASSERT_FALSE (drums.empty());
    // 300 whole hops, or 76800 samples, so no partial hop is left over and the output can be as
    // long as the input.
    const std::vector<float> input (drums.begin(), drums.begin() + 256 * 300);

    const auto withoutColumns = copyOfRealLibrary ("No Transient Columns");
    // The first way to have no transients: three columns are dropped from a copy, leaving 7 of the
    // table's 10.
    ASSERT_EQ (runSqlite (databaseOf (withoutColumns), "ALTER TABLE AllTablesSC DROP COLUMN q; ALTER TABLE AllTablesSC DROP COLUMN r; ALTER TABLE AllTablesSC DROP COLUMN s;").exitCode, 0);
    EXPECT_EQ (runSqlite (databaseOf (withoutColumns), "SELECT count(*) FROM pragma_table_info('AllTablesSC');").output.trim(), "7");
    const auto allQuiet = copyOfRealLibrary ("Every Transient Quiet");
    // The second way: the columns stay, but x is capped at 0.19 in every row, just below the
    // 0.19952624 used in the check that follows.
    ASSERT_EQ (runSqlite (databaseOf (allQuiet), "UPDATE AllTablesSC SET x = min(x, 0.19);").exitCode, 0);
    EXPECT_EQ (runSqlite (databaseOf (allQuiet), "SELECT count(*) FROM AllTablesSC WHERE x >= 0.19952624;").output.trim(), "0");

    for (const auto& library : {withoutColumns, allQuiet})
    {
        SCOPED_TRACE (library.getFileName());
        int onsets = 0;
        const auto grainsOnly = renderWithMix (library, 0.0f, input, onsets);
        ASSERT_FALSE (grainsOnly.empty());
        EXPECT_GT (rmsOf (grainsOnly, 0, grainsOnly.size()), 1.0e-3);
        // The comparison is exact. With no transients to play, the mix must be ignored entirely;
        // merely turning the grains down by it would already fail.
        for (const auto mix : {0.5f, 1.0f})
            EXPECT_EQ (renderWithMix (library, mix, input, onsets), grainsOnly) << "mix " << mix;
    }

    // With transients the output is sqrt(mix) of the transients and the rest of the grains.
    const auto& real = getRealLibrary().libraryFolder;
    int onsets = 0;
    const auto grains = renderWithMix (real, 0.0f, input, onsets);
    const auto transients = renderWithMix (real, 1.0f, input, onsets);
    EXPECT_GT (onsets, 4);
    // A mix of 0.25 has the square root 0.5, so half of each signal is expected: samples of 0.4
    // and 0.2 would give 0.3.
    const auto quarter = renderWithMix (real, 0.25f, input, onsets);
    ASSERT_EQ (grains.size(), input.size());
    ASSERT_EQ (transients.size(), input.size());
    ASSERT_EQ (quarter.size(), input.size());
    EXPECT_GT (rmsOf (transients, 0, transients.size()), 1.0e-3);
    double difference = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        difference += std::abs (transients[i] - grains[i]);
        ASSERT_NEAR (quarter[i], 0.5f * transients[i] + 0.5f * grains[i], 1.0e-5f) << i;
    }
    // Shows that the two renders really differ. If they were equal, the blend above would hold for
    // any weights.
    EXPECT_GT (difference, 1.0);
}

TEST (TessivDSPTest, ARegionListOfAnyLengthReachesTheLoaderWhole)
{
    // Three thousand sounds (one short file shared by all); only the last one plays.
    constexpr int numSounds = 3000;
    const auto folder = getLibrariesFolder().getChildFile ("Thousands Of Regions");
    // Removes what an earlier run may have left, so the database is built from nothing.
    folder.deleteRecursively();
    folder.getParentDirectory().createDirectory();
    const auto sound = folder.getSiblingFile ("thousands of regions.wav");
    ASSERT_EQ (runProcess ({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", sound.getFullPathName(), "synth", "0.01", "sine", "440"}).exitCode, 0);
    const auto digest = juce::MD5 (sound).toHexString();
    // The first statement names 3000 sounds, with ids 1000000 to 1002999, that all point to one
    // file and its MD5. The second crosses them with two frame positions, 0 and 256, which makes
    // 6000 rows. The last row has an id outside that range and no file name.
    const auto database = makeDatabase (folder,
                                        "WITH RECURSIVE n(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM n WHERE j < "
                                            + juce::String (numSounds - 1) + ")"
                                                                             " INSERT INTO hashcodeTOfilename SELECT 1000000 + j, '"
                                            + digest + "', printf('s%04d.wav', j), '" + sound.getFullPathName() + "' FROM n;"
                                                                                                                  "WITH RECURSIVE n(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM n WHERE j < "
                                            + juce::String (numSounds - 1) + "), k(f) AS (VALUES (0), (1))"
                                                                             " INSERT INTO AllTablesSC SELECT 256 * f, 1000000 + j, 0.5, 1000 + j, 0.1, '', 0, -1, 0, 0 FROM n, k;"
                                                                             "INSERT INTO AllTablesSC VALUES (0, 1111111, 0, 0, 0, '', 0, -1, 0, 0);");
    ASSERT_TRUE (database.existsAsFile());

    juce::StringArray states, positions;
    for (int j = 0; j < numSounds; ++j)
    {
        // Only the last entry is on, so a list cut short anywhere would lose the one sound that
        // may play.
        states.add (j == numSounds - 1 ? "1" : "0");
        positions.add ("0.000000000000000-1.000000000000000");
    }
    const auto positionsText = positions.joinIntoString (",");
    // Each entry has 35 characters, so with the commas the text comes to 3000 x 35 + 2999 = 107999
    // bytes. The check keeps the test meaningful if the entries are ever shortened.
    ASSERT_GT (positionsText.getNumBytesAsUTF8(), 100000u);

    VoiceTestRig rig;
    // Both lists must be in the tree before loadAndPlay sets the path, because the load it starts
    // has to find them there.
    rig.libraryNode.setProperty (kLibraryPropertyIds[2], states.joinIntoString (","), nullptr);
    rig.libraryNode.setProperty (kLibraryPropertyIds[3], positionsText, nullptr);
    ASSERT_TRUE (rig.loadAndPlay (folder.getFullPathName()));
    rig.voice->deliverReports();
    EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
    EXPECT_FALSE (rig.voice->isAllMuted());

    const auto& points = rig.voice->getSearch().getPoints();
    // Two points are the two frames of the one enabled sound. Both must carry id 1002999, which
    // proves that the flags were matched to the right end of the list.
    ASSERT_EQ (points.size(), 2u);
    for (const auto& point : points)
        EXPECT_EQ (point.name, 1000000 + numSounds - 1);
}
