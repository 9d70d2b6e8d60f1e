/*
 * Drives the whole processor with input it has to survive: missing, deleted, damaged and oversized
 * libraries, stray MIDI and non-finite samples. In the tests that use Feeder, a looping drum
 * signal goes through processBlock while both sides are logged, and pumpUntil repeats blocks until
 * a voice state, a load count or a report is reached. With dry/wet at a quarter and silent voices,
 * the output must equal half the input one hop late, so the voices show up as a difference from
 * that. Library choices are written to the processor's store, and failures are read back from a
 * shared error buffer. That buffer and LoadFailureRecord outlive a single test, so tests clear
 * what they depend on before provoking a failure.
 */
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>

#include "ProcessorTestSupport.h"

#include <AudioTestLibraries.h>
#include <MessagePump.h>
#include <platform/ProductFolders.h>
#include <vesk_core/utils/SystemErrorBuffer.h>

#include <CommonSource/Audio/Library/LoadFailureRecord.h>
#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
// Gives the text of the first record only and does not clear the buffer, so a wait can poll it
// repeatedly. An empty string means there is no buffer or no record yet.
juce::String allRecordTexts()
{
    auto* buffer = vesk::SystemErrorBuffer::getInstance();
    return buffer != nullptr && buffer->getNumRecords() > 0 ? buffer->getFirstRecord().toReportText() : juce::String();
}
} // namespace

// The wait doubles as the check: each round feeds a fresh sine and inspects the output, so one
// nonzero sample in a block before the report fails the test.
TEST (SubProcessorBadInput, AStateNamingAMissingLibraryIsReportedAndTheWetPathStaysSilent)
{
    // A record left by an earlier test would end the wait below on its first block.
    if (auto* buffer = vesk::SystemErrorBuffer::getInstance())
        buffer->clearRecords();
    // Told a moment ago by another test's voices, the same failure would not be told again.
    sonaplex::audio::LoadFailureRecord::shared().forget();

    Vesk_templateAudioProcessor processor;
    // Fully wet at full volume, so anything heard comes from the voices.
    sonaplex::test::prepareWith (processor, 48000.0, 256, {{0, 1.0f}, {1, 1.0f}});

    const auto missing = sonaplex::platform::getLibrariesFolder().getChildFile ("No Such Library");
    // The path must lead nowhere; a folder left at this place would make this a different case.
    missing.deleteRecursively();
    sonaplex::test::restoreStateNamingLibrary (processor, missing.getFullPathName());

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    bool silent = true;
    const auto reported = sonaplex::test::pumpUntil ([&]
                                                     {
        // Refilled on each round because processBlock writes its output over the input. Otherwise
        // a silent result would become the next input, and the silence check would prove nothing.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                block.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i));

        processor.processBlock (block, midi);

        // Compared with exact zero, without tolerance. Once false, the flag stays false, so a
        // click in an early block is not covered up by later silence.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                silent = silent && block.getSample (ch, i) == 0.0f;

        return allRecordTexts().isNotEmpty(); },
                                                     sonaplex::test::waitLimitMs);

    EXPECT_TRUE (silent);
    EXPECT_TRUE (reported) << allRecordTexts();
}

namespace
{
// The block size given to prepareToPlay and also the latency: Feeder pairs output sample t with
// input sample t - hop.
constexpr int hop = SonaplexProSubProcessor::hopSize;
constexpr int numVoices = SonaplexProSubProcessor::numVoices;
// Keys of the value map that prepareWith takes.
constexpr int slotDryWet = 0, slotMaster = 1;
// The dry/wet knob mixes by its square root: a quarter is half dry, half wet. With the wet path
// silent, what comes out is exactly half the input, one hop late.
constexpr float dryWetQuarter = 0.25f, dryShare = 0.5f;

using sonaplex::test::engineOf;
using sonaplex::test::setReal;

// Prepares with one hop as the block size; tests still send blocks of other lengths through
// Feeder.
void prepareWith (Vesk_templateAudioProcessor& p, double rate, const std::map<int, float>& values)
{
    sonaplex::test::prepareWith (p, rate, hop, values);
}

using sonaplex::audio::test::takeRecordTexts;

// Takes the left channel only and drops the file's rate, so the samples are fed one for one
// whatever rate the processor runs at. The result must not be empty, since Feeder wraps its
// position by the loop's size.
std::vector<float> drumLoop()
{
    const auto& library = sonaplex::audio::test::getRealLibrary();
    double rate = 0.0;
    const auto audio = sonaplex::audio::test::readAudio (library.mediaFolder.getChildFile ("loop_amen.wav"), rate);
    return std::vector<float> (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
}

// A private copy of the real library below the library root, so a test may damage it.
juce::File copyOfRealLibrary (const juce::String& name)
{
    const auto& library = sonaplex::audio::test::getRealLibrary();
    const auto copy = sonaplex::platform::getLibrariesFolder().getChildFile (name);
    // copyDirectoryTo would leave extra files of an older copy in place, so the copy starts from
    // nothing.
    copy.deleteRecursively();
    // An empty File stands for a missing source or a failed copy. isDirectory() is false for it,
    // which is what the callers assert.
    return library.libraryFolder.isDirectory() && library.libraryFolder.copyDirectoryTo (copy) ? copy : juce::File();
}

juce::File databaseOf (const juce::File& libraryFolder)
{
    return libraryFolder.getChildFile ("Clustering/44100/Clustered_44100_256.db");
}

// Indexes into kLibraryPropertyIds, the names of the properties on each voice's library node.
constexpr int pathKey = 0, playStateKey = 2, regionsKey = 3;

// Gives all voices the same value, creating the nodes on the way if they are missing. A ValueTree
// does not notify its listeners when a property is set to the value it already has, so a test that
// wants a reload must write something different, such as "1,1,1,0" after "1,1,1,1".
void setLibraryProperty (Vesk_templateAudioProcessor& p, int key, const juce::String& value)
{
    auto customData = p.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);

    for (int v = 0; v < numVoices; ++v)
        customData.getOrCreateChildWithName (kLibraryDataTreeType + juce::String (v), nullptr)
            .setProperty (kLibraryPropertyIds[key], value, nullptr);
}

// The library path reaches the voices through a saved state, as a host restoring a session does.
void restoreStateNamingLibrary (Vesk_templateAudioProcessor& p, const juce::File& folder)
{
    sonaplex::test::restoreStateNamingLibrary (p, folder.getFullPathName());
}

// A snapshot that stops at the first voice in another state. Voices get there at different times,
// so the waits ask again after each block.
bool everyVoiceIs (Vesk_templateAudioProcessor& p, int state)
{
    for (int v = 0; v < numVoices; ++v)
        if (engineOf (p).getVoice (v).getState() != state)
            return false;

    return true;
}

// A sum over the voices, with failed loads counted too. A rise by numVoices shows that enough
// loads have ended, but not which voice each belongs to.
int loadsFinished (Vesk_templateAudioProcessor& p)
{
    int total = 0;

    for (int v = 0; v < numVoices; ++v)
        total += engineOf (p).getVoice (v).getNumLoadsFinished();

    return total;
}

int transientVoices (Vesk_templateAudioProcessor& p)
{
    int total = 0;

    for (int v = 0; v < numVoices; ++v)
        total += engineOf (p).getVoice (v).getNumTransientVoices();

    return total;
}

/** Plays a looping input through the processor block by block, keeping what went in (non-finite
    samples as the zeros the processor is expected to hear) and what came out. */
class Feeder
{
public:
    using Spoiler = std::function<void (juce::AudioBuffer<float>&)>;

    // The processor is held by reference and must outlive the feeder. The loop must hold at least
    // one sample.
    Feeder (Vesk_templateAudioProcessor& p, std::vector<float> loop)
        : processor (p)
        , source (std::move (loop))
    {
    }

    // The order matters: fill, spoil, log the input, process, log the output. The input has to be
    // logged before processBlock because the same buffer comes back holding the output.
    void block (int n, const Spoiler& spoil = {}, const juce::MidiBuffer& events = {})
    {
        juce::AudioBuffer<float> buffer (2, n);

        for (int i = 0; i < n; ++i)
        {
            // The position carries over between calls, so the loop runs on without a seam at block
            // edges. A loop of 1000 samples fed in blocks of 256 wraps inside the fourth block, at
            // index 232.
            const auto x = source[position];
            position = (position + 1) % source.size();
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        if (spoil)
            spoil (buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const auto x = buffer.getSample (c, i);
                // Logged after spoiling, so the expected output follows what the processor was
                // really given. Denormals are finite and are kept as they are.
                fed[(size_t) c].push_back (std::isfinite (x) ? x : 0.0f);
            }

        // processBlock takes a buffer it may change, so it gets a copy of the caller's events.
        auto midi = events;
        processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const auto y = buffer.getSample (c, i);
                heard[(size_t) c].push_back (y);

                // Keeps the first hit only. Channel 0 of a block is scanned before channel 1, so
                // of two bad samples in one block the one kept need not be the earlier.
                if (!std::isfinite (y) && firstNonFinite < 0)
                    firstNonFinite = (long) heard[(size_t) c].size() - 1;

                // Non-finite samples are left out so that the peak stays a usable number;
                // firstNonFinite catches them instead.
                peak = std::isfinite (y) ? std::max (peak, std::abs (y)) : peak;
            }
    }

    // Feeds exactly the given number of samples, with a shorter last block if needed: run (44100,
    // 200) makes 220 blocks of 200 and one of 100.
    void run (int samples, int size = hop)
    {
        for (int done = 0; done < samples; done += size)
            block (std::min (size, samples - done));
    }

    /** Forgets the record; call right after a prepareToPlay, which starts the one-hop delay afresh. */
    void restart()
    {
        // Only the two logs are cleared. firstNonFinite, peak and the loop position carry over, so
        // a bad sample heard before a restart still fails a check made after it.
        for (int c = 0; c < 2; ++c)
        {
            fed[(size_t) c].clear();
            heard[(size_t) c].clear();
        }
    }

    /** The RMS of what came out beyond the dry share of the input, from sample `from` on (left). */
    double rmsBeyondDryShare (size_t from) const
    {
        const auto& in = fed[0];
        const auto& out = heard[0];
        double sum = 0.0;
        size_t count = 0;

        // The first hop of output has no logged input to pair with, so the sum starts no earlier
        // than that. For an input of 0.8 the dry share is 0.4, and an output of 0.5 leaves 0.1 for
        // the voices.
        for (size_t t = std::max (from, (size_t) hop); t < out.size(); ++t, ++count)
        {
            const auto extra = (double) out[t] - (double) (dryShare * in[t - (size_t) hop]);
            sum += extra * extra;
        }

        // With nothing to measure the result is 0, which fails the callers' lower bounds instead
        // of dividing by zero.
        return count > 0 ? std::sqrt (sum / (double) count) : 0.0;
    }

    /** The RMS of what came out on a channel, and of the dry share of its input, from sample `from` on. */
    std::pair<double, double> rmsOfOutputAndDryShare (int channel, size_t from) const
    {
        // The output is measured whole here, dry part included, over the same samples as the dry
        // share, so the two can be set against each other. A NaN in the output makes the first
        // value NaN, and a greater-than check on it fails.
        const auto& in = fed[(size_t) channel];
        const auto& out = heard[(size_t) channel];
        double outSum = 0.0, dry = 0.0;
        size_t count = 0;

        for (size_t t = std::max (from, (size_t) hop); t < out.size(); ++t, ++count)
        {
            outSum += (double) out[t] * out[t];
            const auto share = (double) (dryShare * in[t - (size_t) hop]);
            dry += share * share;
        }

        return count > 0 ? std::make_pair (std::sqrt (outSum / (double) count), std::sqrt (dry / (double) count)) : std::make_pair (0.0, 0.0);
    }

    /** The first sample (channel, index) that is not exactly the dry share of the input one hop earlier. */
    std::string firstDifferenceFromDryShare() const
    {
        for (int c = 0; c < 2; ++c)
            for (size_t t = 0; t < heard[(size_t) c].size(); ++t)
            {
                // The first hop must be exact silence, which holds only if the log began together
                // with the delay. Exact comparison is fair because the square root of 0.25 is 0.5,
                // and halving a float of normal size loses no bits.
                const auto want = t < (size_t) hop ? 0.0f : dryShare * fed[(size_t) c][t - (size_t) hop];

                // A NaN differs from every number, so it is reported here as well.
                if (heard[(size_t) c][t] != want)
                    return "channel " + std::to_string (c) + " sample " + std::to_string (t) + ": " + std::to_string (heard[(size_t) c][t]) + " instead of " + std::to_string (want);
            }

        // An empty string means that both channels matched throughout.
        return {};
    }

    // Samples per channel since the last restart.
    size_t size() const noexcept { return heard[0].size(); }

    // Stays -1 until a non-finite sample is heard; the index counts from the restart before that
    // moment.
    long firstNonFinite = -1;
    // The largest finite magnitude on either channel since the feeder was made.
    float peak = 0.0f;

private:
    Vesk_templateAudioProcessor& processor;
    std::vector<float> source;
    size_t position = 0;
    // Indexed by channel, then by sample. Each block adds the same number of samples to all four
    // logs, so one index means the same stream position in fed and heard.
    std::array<std::vector<float>, 2> fed, heard;
};

// Voices on the library at full play; false when they never got there.
bool loadOnEveryVoice (Vesk_templateAudioProcessor& p, Feeder& feeder, const juce::File& folder)
{
    // The path goes into the live store here, not through a saved state. Callers that compare
    // samples next call prepareToPlay and restart, so the blocks fed during this wait drop out of
    // the log.
    setLibraryProperty (p, pathKey, folder.getFullPathName());
    return sonaplex::test::pumpUntil ([&]
                                      {
        feeder.block (hop);
        return everyVoiceIs (p, sonaplex::audio::TessivDSP::playing); },
                                      60000);
}

// Plays on until every voice has finished one more load and a report came (when one is to come),
// and on while the voices' reports are delivered (every 20 ms), gathering every report made.
bool awaitFailedLoads (Vesk_templateAudioProcessor& p, Feeder& feeder, int finishedBefore, juce::StringArray& texts, bool reportComes = true)
{
    // finishedBefore must be read before the step that starts the reloads. Read later, it could
    // already include some of them, and the wait would run into its limit. With four voices and 4
    // loads done, it waits for 8.
    const auto ended = sonaplex::test::pumpUntil ([&]
                                                  {
        feeder.block (hop);
        texts.addArray (takeRecordTexts());
        return loadsFinished (p) >= finishedBefore + numVoices && (!texts.isEmpty() || !reportComes); },
                                                  sonaplex::test::waitLimitMs);
    // Ten rounds of 20 ms give a second or unwanted report time to arrive; without them, a count
    // of one or none would say little.
    for (int i = 0; i < 10; ++i)
    {
        feeder.block (hop);
        sonaplex::test::pumpMessages (20);
    }
    // Collects what the last round of messages delivered.
    texts.addArray (takeRecordTexts());
    return ended;
}
} // namespace

// Plays from a private copy, deletes it under the voices, then forces four reloads that must fail
// and leave the exact dry signal, and finally puts the copy back to show that the voices recover.
TEST (SubProcessorBadInput, ALibraryDeletedWhilePlayingPlaysOnThenIsReportedOnceThroughItsReloadsLeavingOnlyTheDry)
{
    const auto folder = copyOfRealLibrary ("Deleted While Playing");
    ASSERT_TRUE (folder.isDirectory());

    Vesk_templateAudioProcessor processor;
    prepareWith (processor, 44100.0, {{slotDryWet, dryWetQuarter}, {slotMaster, 1.0f}});
    Feeder feeder (processor, drumLoop());
    // Sounds chosen from the start, so that choosing again later only re-reads the database.
    setLibraryProperty (processor, playStateKey, "1,1,1,1");
    setLibraryProperty (processor, regionsKey, "0-1,0-1,0-1,0-1");
    ASSERT_TRUE (loadOnEveryVoice (processor, feeder, folder));

    // Same rate: the stream restarts aligned and the voices keep their library.
    processor.prepareToPlay (44100.0, hop);
    feeder.restart();
    feeder.run (44100);
    // Skips the first half second. Without this check, voices that had been silent all along would
    // pass the later parts unnoticed.
    ASSERT_GT (feeder.rmsBeyondDryShare (22050), 1.0e-3) << "the voices were not heard before the deletion";

    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_FALSE (folder.exists());
    // Empties both memories, so the count of reports for the first reload starts from zero.
    takeRecordTexts();
    sonaplex::audio::LoadFailureRecord::shared().forget();

    // The voices hold the sounds in memory: nothing reads the folder until the next load.
    for (int i = 0; i < 32; ++i)
    {
        // 32 rounds of 4096 samples are 131072, almost three seconds at 44100 Hz.
        feeder.run (4096);
        sonaplex::test::pumpMessages (1);
    }

    EXPECT_EQ (feeder.firstNonFinite, -1);
    EXPECT_LE (feeder.peak, 1.0001f);
    EXPECT_TRUE (everyVoiceIs (processor, sonaplex::audio::TessivDSP::playing));

    struct Reload
    {
        const char* label;
        // Where playState is null, the rate must differ from the step before: at an unchanged rate
        // the voices keep their library, no load would end and the wait would time out.
        double rate;
        const char* playState; // a new sound choice, or null to keep it
    };

    // Each step makes every voice read its library again: a new choice of sounds, a new rate.
    const std::vector<Reload> reloads{
        {"sounds chosen again", 44100.0, "1,1,1,0"},
        {"a new rate", 48000.0, nullptr},
        {"a higher rate", 96000.0, nullptr},
        {"the first rate again", 44100.0, nullptr},
    };

    // Taken by reference because isFirst compares addresses; a copy of the element would not match
    // the front one.
    for (const auto& reload : reloads)
    {
        SCOPED_TRACE (reload.label);
        // Read before the change below, so that all the loads it starts are counted.
        const auto finishedBefore = loadsFinished (processor);

        if (reload.playState != nullptr)
            setLibraryProperty (processor, playStateKey, reload.playState);
        else
            processor.prepareToPlay (reload.rate, hop);

        // The four voices meet one failure: it is told once, when they first meet it, and not
        // again as they meet it at each rate.
        const auto isFirst = &reload == &reloads.front();
        juce::StringArray texts;
        ASSERT_TRUE (awaitFailedLoads (processor, feeder, finishedBefore, texts, isFirst)) << texts.joinIntoString ("\n");
        EXPECT_EQ (texts.size(), isFirst ? 1 : 0) << texts.joinIntoString ("\n");
        for (const auto& text : texts)
            EXPECT_TRUE (text.contains ("The library \"" + folder.getFileName() + "\" has been deleted")) << text;

        // A failed reload must also let go of the sounds held in memory, so the voices stop
        // instead of playing the old library on.
        EXPECT_TRUE (everyVoiceIs (processor, sonaplex::audio::TessivDSP::stopped));

        for (int v = 0; v < numVoices; ++v)
            EXPECT_FALSE (engineOf (processor).getVoice (v).isLibraryReady()) << v;

        // The delay starts afresh together with the log, as the exact comparison needs. The run is
        // one second at each rate, in blocks of 300 samples, and the dry share must still come one
        // hop late.
        processor.prepareToPlay (reload.rate, hop);
        feeder.restart();
        feeder.run ((int) reload.rate, 300);
        EXPECT_EQ (feeder.firstNonFinite, -1);
        EXPECT_EQ (feeder.firstDifferenceFromDryShare(), "");
    }

    // Put back, the library plays again once sounds are chosen, without a word of complaint.
    ASSERT_EQ (copyOfRealLibrary ("Deleted While Playing"), folder);
    // Differs from the "1,1,1,0" of the first reload step, so the store sees a change and the
    // voices read the library again.
    setLibraryProperty (processor, playStateKey, "1,1,1,1");
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
        feeder.block (hop);
        return everyVoiceIs (processor, sonaplex::audio::TessivDSP::playing); },
                                            60000));
    processor.prepareToPlay (44100.0, hop);
    feeder.restart();
    feeder.run (44100);
    EXPECT_GT (feeder.rmsBeyondDryShare (22050), 1.0e-3);
    EXPECT_EQ (feeder.firstNonFinite, -1);
    EXPECT_TRUE (takeRecordTexts().isEmpty());
}

namespace
{
// Keeps the file's size and replaces only its contents. The fixed seed gives the same bytes on
// each run, so a failure can be repeated.
bool fillWithGarbage (const juce::File& database)
{
    std::mt19937 random (77);
    juce::MemoryBlock bytes ((size_t) database.getSize());

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) (random() & 0xff);

    return database.replaceWithData (bytes.getData(), bytes.getSize());
}

bool emptyOut (const juce::File& database)
{
    // replaceWithData deletes the file when given no data; this one must stay, empty.
    juce::FileOutputStream stream (database);
    // A FileOutputStream on an existing file starts at its end, and truncate cuts at the current
    // position, so the stream must go back to 0 first.
    return stream.openedOk() && stream.setPosition (0) && stream.truncate().wasOk() && database.getSize() == 0;
}

// Keeps the first half, so the file still begins like a proper database and the damage shows only
// further in. An odd size rounds down: 1001 bytes leave 500.
bool cutInHalf (const juce::File& database)
{
    juce::MemoryBlock bytes;
    return database.loadFileAsData (bytes) && database.replaceWithData (bytes.getData(), bytes.getSize() / 2);
}
} // namespace

// Runs each kind of damage against a fresh processor, either before the voices first read the
// database or under voices that are already playing, and expects the same single report and exact
// dry output.
TEST (SubProcessorBadInput, ADamagedDatabaseIsReportedAsUnreadableAndOnlyTheDryPasses)
{
    struct Case
    {
        const char* label;
        bool (*damage) (const juce::File&);
        bool whilePlaying; // damaged under playing voices, then read again for a new choice of sounds
    };

    const std::vector<Case> cases{
        {"garbage bytes", fillWithGarbage, false},
        {"zero bytes", emptyOut, false},
        {"cut in half", cutInHalf, false},
        {"garbage bytes while playing", fillWithGarbage, true},
        {"zero bytes while playing", emptyOut, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Each case gets its own folder, and the folder's name is looked for in the report, so a
        // report about another case's library would not pass.
        const auto folder = copyOfRealLibrary (juce::String ("Damaged ") + c.label);
        ASSERT_TRUE (folder.isDirectory());

        if (!c.whilePlaying)
        {
            // Done before the processor exists, so the first read already meets the damage.
            ASSERT_TRUE (c.damage (databaseOf (folder)));
        }

        Vesk_templateAudioProcessor processor;
        prepareWith (processor, 44100.0, {{slotDryWet, dryWetQuarter}, {slotMaster, 1.0f}});
        takeRecordTexts();
        sonaplex::audio::LoadFailureRecord::shared().forget();
        // A failed ASSERT inside the helper only returns from the helper; this macro ends the test
        // as well.
        ASSERT_NO_FATAL_FAILURE (restoreStateNamingLibrary (processor, folder));
        Feeder feeder (processor, drumLoop());
        // Zero is right for the cases damaged beforehand: the processor is new, and its first
        // loads are the ones that fail.
        int finishedBefore = 0;

        if (c.whilePlaying)
        {
            setLibraryProperty (processor, playStateKey, "1,1,1,1");
            setLibraryProperty (processor, regionsKey, "0-1,0-1,0-1,0-1");
            ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                    {
                feeder.block (hop);
                return everyVoiceIs (processor, sonaplex::audio::TessivDSP::playing); },
                                                    60000));
            ASSERT_TRUE (c.damage (databaseOf (folder)));
            // Neither the good load nor the damage itself may cause a report; the trouble shows
            // only when the database is read again.
            ASSERT_TRUE (takeRecordTexts().isEmpty());
            // Taken after the good loads and before the new choice of sounds, so only the failing
            // loads count towards the wait.
            finishedBefore = loadsFinished (processor);
            setLibraryProperty (processor, playStateKey, "1,1,0,1");
        }

        juce::StringArray texts;
        ASSERT_TRUE (awaitFailedLoads (processor, feeder, finishedBefore, texts)) << texts.joinIntoString ("\n");

        // The four voices meet one failure: it is told once.
        EXPECT_EQ (texts.size(), 1) << texts.joinIntoString ("\n");
        for (const auto& text : texts)
            EXPECT_TRUE (text.contains ("The library \"" + folder.getFileName() + "\" could not be loaded: its analysis data is there but cannot be read")) << text;

        EXPECT_TRUE (everyVoiceIs (processor, sonaplex::audio::TessivDSP::stopped));

        processor.prepareToPlay (44100.0, hop);
        feeder.restart();
        feeder.run (44100, 200);
        EXPECT_EQ (feeder.firstNonFinite, -1);
        EXPECT_EQ (feeder.firstDifferenceFromDryShare(), "");
    }
}

namespace
{
// Gives each message its own sample position, 0, 1, 2 and so on, which fixes their order within
// the block. The list must be shorter than the block it is sent with.
juce::MidiBuffer midiOf (const std::vector<juce::MidiMessage>& messages)
{
    juce::MidiBuffer midi;
    int position = 0;

    for (const auto& message : messages)
        midi.addEvent (message, position++);

    return midi;
}

// A note-on with velocity 0 counts as a release in MIDI, which some cases rely on. The cast picks
// the overload that takes 0 to 127 instead of the one for a float.
juce::MidiMessage on (int note, int velocity)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity);
}

// The release velocity matters here: after a release the target's x is expected to follow it.
juce::MidiMessage off (int note, int velocity = 0)
{
    return juce::MidiMessage::noteOff (1, note, (juce::uint8) velocity);
}

// The numbers index kNonAutomatablePropertyIds. The node sits beside the voices' library nodes,
// under the same customPresetData.
void switchOn (Vesk_templateAudioProcessor& p, std::initializer_list<int> switches)
{
    auto node = p.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr).getOrCreateChildWithName (kNonAutomatableParamTreeType, nullptr);

    for (const auto index : switches)
        node.setProperty (kNonAutomatablePropertyIds[index], true, nullptr);
}
} // namespace

TEST (SubProcessorBadInput, MidiOutsideTheKeyRangeOrWithoutANoteNeverMovesOrTriggersTheTarget)
{
    const auto folder = sonaplex::audio::test::getRealLibrary().libraryFolder;
    ASSERT_TRUE (folder.isDirectory());

    Vesk_templateAudioProcessor processor;
    prepareWith (processor, 44100.0, {{slotDryWet, 1.0f}, {slotMaster, 1.0f}});
    auto& engine = engineOf (processor);
    Feeder feeder (processor, drumLoop());

    // Dynamic input steered by MIDI: notes pick transients straight from the library. Switched
    // first, since the new switch nodes make the store send the voices a fresh tree, which reloads them.
    switchOn (processor, {0, 2});
    // Waits until the engine itself shows both modes, since the switches are written to the store
    // and take effect later.
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
        feeder.block (hop);
        return engine.getTarget().midiTriggering && engine.getTarget().dynamicMode; },
                                            sonaplex::test::waitLimitMs));
    ASSERT_TRUE (loadOnEveryVoice (processor, feeder, folder));

    // Needs both no sounding transient and no held key. Either one left over from the case before
    // would spoil the checks on triggered and holdActive.
    const auto waitForQuiet = [&]
    {
        return sonaplex::test::pumpUntil ([&]
                                          {
            feeder.block (hop);
            return transientVoices (processor) == 0 && !engine.getTarget().holdActive; },
                                          sonaplex::test::waitLimitMs);
    };

    struct Case
    {
        const char* label;
        std::vector<juce::MidiMessage> messages;
        int steeringNote; // -1: the target must stay where it was
        // Read only when steeringNote is not -1.
        int steeringVelocity;
    };

    // The range runs from 48 to 84, so 47 and 85 are the nearest strays. Where several keys in
    // range are pressed, the last one decides: 84 with velocity 125, not 48. In the mixed case the
    // stray 85 comes after 72 and must not take over.
    const std::vector<Case> cases{
        {"below the range", {on (0, 127), on (47, 127)}, -1, 0},
        {"above the range", {on (85, 127), on (127, 127)}, -1, 0},
        {"velocity zero outside the range", {on (0, 0), on (47, 0), on (85, 0), on (127, 0)}, -1, 0},
        {"note-offs never on outside the range", {off (0, 64), off (47, 64), off (85, 64), off (127, 64)}, -1, 0},
        {"one key among strays", {on (47, 127), on (72, 120), on (85, 127), off (127, 64), on (0, 0)}, 72, 120},
        {"the range's own ends", {on (48, 127), on (84, 125)}, 84, 125},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A known place to start from: note 60, released with velocity 90.
        feeder.block (hop, {}, midiOf ({on (60, 127), off (60, 90)}));
        ASSERT_TRUE (waitForQuiet());
        // A copy, so the next block cannot change the values it is compared with.
        const auto before = engine.getTarget();
        // Note 60 lies 12 keys above 48 in a span of 36, hence a third. x comes from the release
        // velocity 90, not from the 127 of the press.
        ASSERT_NEAR (before.y, 1.0f / 3.0f, 1e-6f);
        ASSERT_NEAR (before.x, 90.0f / 127.0f, 1e-6f);

        feeder.block (hop, {}, midiOf (c.messages));
        const auto after = engine.getTarget();

        if (c.steeringNote < 0)
        {
            // Exact equality, since a stray must leave the target untouched and not merely close.
            EXPECT_EQ (after.y, before.y);
            EXPECT_EQ (after.x, before.x);
            EXPECT_FALSE (after.triggered);
            EXPECT_FALSE (after.holdActive);
            EXPECT_EQ (transientVoices (processor), 0);
        }
        else
        {
            // Note 72 gives 24 / 36, about 0.667, and velocity 120 gives 120 / 127, about 0.945.
            // Note 84 gives exactly 1, the top of the range.
            EXPECT_NEAR (after.y, (float) (c.steeringNote - 48) / 36.0f, 1e-6f);
            EXPECT_NEAR (after.x, (float) c.steeringVelocity / 127.0f, 1e-6f);
            EXPECT_TRUE (after.triggered);
            EXPECT_GT (transientVoices (processor), 0);
        }

        // Lets go of whatever the case pressed; the other releases are strays.
        feeder.block (hop, {}, midiOf ({off (48), off (72), off (84)}));
    }

    // Stray releases inside the range must not leave the next key unheld.
    feeder.block (hop, {}, midiOf ({off (50), off (51), off (52), on (53, 0), on (84, 0)}));
    // If stray releases were counted below zero, the five above would leave -5, and this press
    // would bring the count to -4, which does not look held.
    feeder.block (hop, {}, midiOf ({on (64, 127)}));

    for (int i = 0; i < 200; ++i)
    {
        feeder.block (hop);
        ASSERT_TRUE (engine.getTarget().holdActive) << "block " << i << " after the key went down";
    }

    // The matching release must end the hold; a second of audio gives it time to do so.
    feeder.block (hop, {}, midiOf ({off (64)}));
    feeder.run (44100);
    EXPECT_FALSE (engine.getTarget().holdActive);

    EXPECT_EQ (feeder.firstNonFinite, -1);
    EXPECT_LE (feeder.peak, 1.0001f);
}

// Sends each bad value in four blocks of different sizes, with and without a library. Without one
// the output can be checked sample by sample; with one the voices add to it, so levels are
// compared instead.
TEST (SubProcessorBadInput, NonFiniteAndDenormalInputNeverReachesTheOutputNorSilencesWhatFollows)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto denormal = std::numeric_limits<float>::denorm_min() * 3.0f;

    struct Case
    {
        const char* label;
        float value;
        bool wholeBlock; // else one sample in the middle
        bool left, right;
    };

    const std::vector<Case> cases{
        {"NaN blocks on both channels", nan, true, true, true},
        {"+inf blocks on both channels", inf, true, true, true},
        {"-inf blocks on both channels", -inf, true, true, true},
        {"denormal blocks on both channels", denormal, true, true, true},
        {"one NaN on the left", nan, false, true, false},
        {"one +inf on the right", inf, false, false, true},
        {"one -inf on both channels", -inf, false, true, true},
        {"one denormal on the right", denormal, false, false, true},
        {"one NaN on the right", nan, false, false, true},
    };

    const auto& library = sonaplex::audio::test::getRealLibrary();
    ASSERT_TRUE (library.libraryFolder.isDirectory());

    for (const bool withLibrary : {false, true})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.label) + (withLibrary ? ", library loaded" : ", no library"));
            // A new processor for each case, so a state spoiled by one bad value cannot decide the
            // next case.
            Vesk_templateAudioProcessor processor;
            prepareWith (processor, 44100.0, {{slotDryWet, dryWetQuarter}, {slotMaster, 1.0f}});
            Feeder feeder (processor, drumLoop());

            if (withLibrary)
            {
                ASSERT_TRUE (loadOnEveryVoice (processor, feeder, library.libraryFolder));
                processor.prepareToPlay (44100.0, hop);
                feeder.restart();
            }

            const Feeder::Spoiler spoil = [&c] (juce::AudioBuffer<float>& buffer)
            {
                for (int channel = 0; channel < 2; ++channel)
                {
                    if (!(channel == 0 ? c.left : c.right))
                        continue;

                    // The single sample lands at index 500 in a block of 1000. In a block of one
                    // sample it lands at index 0 and is the whole block.
                    if (c.wholeBlock)
                        for (int i = 0; i < buffer.getNumSamples(); ++i)
                            buffer.setSample (channel, i, c.value);
                    else
                        buffer.setSample (channel, buffer.getNumSamples() / 2, c.value);
                }
            };

            // The level before the bad input is measured over the second half of this run, once
            // the voices have had time to sound.
            feeder.run (16384);
            const auto before = feeder.rmsBeyondDryShare (8192);

            for (const int size : {hop, 100, 1, 1000})
                feeder.block (size, spoil);

            // Long enough for every filter, detector and ramp to have forgotten the bad block.
            feeder.run (2 * 44100);
            EXPECT_EQ (feeder.firstNonFinite, -1);

            if (withLibrary)
            {
                ASSERT_GT (before, 1.0e-3) << "the voices were not heard before the bad input";
                // A poisoned limiter would mute everything, a poisoned compressor only the wet part.
                const auto lastHalfSecond = feeder.size() - 22050;
                for (int channel = 0; channel < 2; ++channel)
                {
                    const auto [out, dry] = feeder.rmsOfOutputAndDryShare (channel, lastHalfSecond);
                    // The output holds the dry share plus the voices, so a quarter is a low bar:
                    // with a dry RMS of 0.1, the channel fails at 0.025 or below.
                    EXPECT_GT (out, 0.25 * dry) << "channel " << channel << " fell silent";
                }

                EXPECT_GT (feeder.rmsBeyondDryShare (lastHalfSecond), 1.0e-3) << "the wet path fell silent";
                EXPECT_TRUE (everyVoiceIs (processor, sonaplex::audio::TessivDSP::playing));
                EXPECT_LE (feeder.peak, 1.0001f);
            }
            else
            {
                // Works across the bad blocks too: the log holds zeros where the input was
                // non-finite, so the output must be zero exactly one hop after them.
                EXPECT_EQ (feeder.firstDifferenceFromDryShare(), "");
            }
        }
    }
}

TEST (SubProcessorBadInput, ALibraryPastTheDecodedBoundIsRefusedByNameWhileTheOtherVoicesPlayOn)
{
    // A library of two long silent files, compressed: 2 x 10 minutes at 8 kHz, 36.6 MB decoded.
    const auto media = sonaplex::platform::getLibrariesFolder().getSiblingFile ("media Long Silence");
    media.deleteRecursively();
    media.createDirectory();
    // One real sound gives the builder something to analyse; the database rows are pointed at the
    // silent file afterwards.
    ASSERT_TRUE (sonaplex::audio::test::convertWithSox (sonaplex::audio::test::sonicPiSample ("ambi_glass_rub"), media.getChildFile ("glass.wav")));
    ASSERT_TRUE (sonaplex::audio::test::buildLibrary (media, "Long Silence", sonaplex::platform::getLibrariesFolder()).existsAsFile());
    const auto huge = sonaplex::platform::getLibrariesFolder().getChildFile ("Long Silence");
    const auto silent = media.getChildFile ("silence.ogg");
    // Generates 600 seconds of mono silence at 8000 Hz, 4.8 million samples. At four bytes each
    // that is 19.2 MB decoded, or 38.4 MB for two, while the compressed file stays small.
    ASSERT_EQ (sonaplex::audio::test::runProcess ({"sox", "-n", "-r", "8000", "-c", "1", silent.getFullPathName(), "trim", "0", "600"}).exitCode, 0);
    // The database stores a hash beside each file name, so the rows must carry that of the new
    // file.
    const auto digest = juce::MD5 (silent).toHexString();
    // Every sound of the library becomes that file (its name, place and hash), twice over.
    ASSERT_EQ (sonaplex::audio::test::runSqlite (databaseOf (huge), "UPDATE hashcodeTOfilename SET hashcode = '" + digest + "', filename = 'silence.ogg', fileURL = '" + silent.getFullPathName() + "';"
                                                                                                                                                                                                    "INSERT INTO hashcodeTOfilename SELECT 2222222, hashcode, 'silence2.ogg', fileURL FROM hashcodeTOfilename WHERE hashcodeInt != 1111111;"
                                                                                                                                                                                                    "INSERT INTO AllTablesSC SELECT ID, 2222222, x, y, z, w, p, q, r, s FROM AllTablesSC WHERE name != 1111111;")
                   .exitCode,
               0);

    Vesk_templateAudioProcessor processor;
    prepareWith (processor, 44100.0, {{slotDryWet, 1.0f}, {slotMaster, 1.0f}});
    auto& engine = engineOf (processor);
    // The bound is a setting: 16 MB across the voices, room for the real library, which the three
    // voices playing it share as one copy.
    processor.getStore().getGlobalConfig().setValue (sonaplex::audio::DecodedAudioBudget::settingKey, 16);
    // Makes the engine take up the value just written, before a library is chosen. 16 << 20 is
    // 16777216 bytes, less than even one of the silent files needs.
    engine.readAudioBudgetSetting();
    EXPECT_EQ (engine.getAudioBudget().getLimitBytes(), 16 << 20);

    if (auto* buffer = vesk::SystemErrorBuffer::getInstance())
        buffer->clearRecords();
    const auto& real = sonaplex::audio::test::getRealLibrary();
    auto customData = processor.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);

    // Written out here because setLibraryProperty gives all voices the same value, while voice 3
    // alone must get the oversized library.
    for (int v = 0; v < numVoices; ++v)
        customData.getOrCreateChildWithName (kLibraryDataTreeType + juce::String (v), nullptr)
            .setProperty (kLibraryPropertyIds[pathKey], (v == 3 ? huge : real.libraryFolder).getFullPathName(), nullptr);

    Feeder feeder (processor, drumLoop());
    juce::String reports;
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
        feeder.block (hop);
        reports = allRecordTexts();
        for (int v = 0; v < 3; ++v)
            if (engine.getVoice (v).getState() != sonaplex::audio::TessivDSP::playing)
                return false;
        // A refused load counts as finished too, so this becomes true for voice 3 although it
        // never plays.
        return engine.getVoice (3).getNumLoadsFinished() > 0 && reports.isNotEmpty(); },
                                            sonaplex::test::waitLimitMs))
        << reports;

    EXPECT_TRUE (reports.contains ("The library Long Silence is too large to load: 0.04 GB of audio")) << reports;
    EXPECT_EQ (engine.getVoice (3).getState(), sonaplex::audio::TessivDSP::stopped);
    // The refused library must leave no decoded audio behind.
    EXPECT_EQ (engine.getVoice (3).getDecodedBytes(), 0);
    EXPECT_GT (engine.getVoice (0).getDecodedBytes(), 0);
    for (int v = 1; v < 3; ++v)
        EXPECT_EQ (engine.getVoice (v).getDecodedBytes(), engine.getVoice (0).getDecodedBytes());
    // The three voices each name the same number of bytes, but the budget counts the shared copy
    // once, not three times.
    EXPECT_EQ (engine.getAudioBudget().getUsedBytes(), engine.getVoice (0).getDecodedBytes());

    // The three other voices play on, wet only.
    feeder.restart();
    feeder.run (44100);
    EXPECT_EQ (feeder.firstNonFinite, -1);
    // This restart does not follow a prepareToPlay, so input and output are not lined up. Only the
    // output's RMS is used, which needs no alignment, and with dry/wet at 1 it comes from the
    // voices.
    EXPECT_GT (feeder.rmsOfOutputAndDryShare (0, 0).first, 1.0e-3);
}
