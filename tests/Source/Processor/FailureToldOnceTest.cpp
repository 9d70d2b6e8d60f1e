// What the four voices of a plug-in tell of a library that cannot be loaded: a failure of another
// kind whatever brings the voices to it (a restored session, a preset, a click on its tile, a new
// host rate), and one failure once however many reads, voices and instances meet it.
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProConfigurationTarget.h>
#include <Source/SonaplexProSubProcessor.h>

#include "ProcessorTestSupport.h"

#include <AudioTestLibraries.h>
#include <MessagePump.h>
#include <WaitLimit.h>

#include <CommonSource/Audio/Library/LoadFailureRecord.h>
#include <gtest/gtest.h>
#include <vesk_plugin/presets/LibraryFile.h>

#include <array>
#include <functional>

namespace
{
using namespace sonaplex::audio::test;
using sonaplex::test::engineOf;
constexpr int numVoices = SonaplexProSubProcessor::numVoices;

std::array<int, numVoices> loadsFinished (Vesk_templateAudioProcessor& p)
{
    std::array<int, numVoices> counts{};
    for (int v = 0; v < numVoices; ++v)
        counts[(size_t) v] = engineOf (p).getVoice (v).getNumLoadsFinished();
    return counts;
}

// No load of the audio thread's to wait for.
const std::array<int, numVoices> choicesOnly{-1, -1, -1, -1};

// Runs blocks until every voice has answered its choice and finished a load since the count in
// before (none for -1), then hands on what the voices reported; the error records made meanwhile.
juce::StringArray settle (Vesk_templateAudioProcessor& p, const std::array<int, numVoices>& before)
{
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    const auto settled = [&]
    {
        for (int v = 0; v < numVoices; ++v)
        {
            auto& voice = engineOf (p).getVoice (v);
            const auto waitsForLoad = before[(size_t) v] >= 0 && voice.getNumLoadsFinished() <= before[(size_t) v];
            if (voice.isAwaitingOutcome() || voice.isLoaderBusy() || waitsForLoad)
                return false;
        }
        return true;
    };
    const auto ok = sonaplex::test::pumpUntil ([&]
                                               {
                                                   block.clear();
                                                   p.processBlock (block, midi);
                                                   return settled(); },
                                               sonaplex::test::waitLimitMs);
    EXPECT_TRUE (ok) << "the voices did not settle";
    for (int v = 0; v < numVoices; ++v)
        engineOf (p).getVoice (v).deliverReports();
    return takeRecordTexts();
}

juce::String linesOf (const juce::StringArray& records)
{
    juce::StringArray lines;
    for (const auto& record : records)
        lines.add (record.fromFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("]", false, false));
    return lines.joinIntoString (",");
}

bool damage (const juce::File& database)
{
    return database.getParentDirectory().createDirectory() && database.replaceWithText (juce::String::repeatedString ("not a database ", 400));
}

vesk::LibraryFile::Ptr userPresetRoot (Vesk_templateAudioProcessor& p)
{
    vesk::LibraryFile::List roots;
    p.getPresetTarget().getSuperRoot()->getChildFolders (roots);
    return roots.isEmpty() ? nullptr : roots.getFirst();
}
} // namespace

TEST (FailureToldOnce, AFailureOfAnotherKindIsToldWhateverBringsTheVoicesToIt)
{
    // A library made at 44.1 kHz only, on every voice of a host at 48 kHz: its missing rate is
    // told. Then its database for the rate the voices are brought to is put in, damaged: that is
    // another failure, told once, however the voices come to read it.
    const struct
    {
        const char* how;
        double rateAfter; // the host's rate when the voices are brought back
        std::function<void (Vesk_templateAudioProcessor&, const juce::String&)> bringBack;
    } cases[] = {
        {"a session restored again", 48000.0, [] (Vesk_templateAudioProcessor& p, const juce::String& path)
         { sonaplex::test::restoreStateNamingLibrary (p, path); }},
        {"a preset that names it", 48000.0, [] (Vesk_templateAudioProcessor& p, const juce::String&)
         {
             auto root = userPresetRoot (p);
             ASSERT_NE (root, nullptr);
             ASSERT_TRUE (p.getPresetTarget().loadPreset (root->getChild ("Told Kinds.preset")).wasOk());
         }},
        {"its tile clicked again", 48000.0, [] (Vesk_templateAudioProcessor& p, const juce::String&)
         {
             auto& router = p.getRouter();
             router.sendMessage ({router.getMessageId (kChooseVoiceLibraryAgainKey), 0});
         }},
        {"the host's rate changed", 96000.0, [] (Vesk_templateAudioProcessor& p, const juce::String&)
         { p.prepareToPlay (96000.0, 256); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        const auto folder = realLibraryAtRates ("Told Kinds Kit", {44100});
        ASSERT_TRUE (folder.isDirectory());
        const auto path = folder.getFullPathName();
        sonaplex::audio::LoadFailureRecord::shared().forget();
        takeRecordTexts();

        Vesk_templateAudioProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        auto before = loadsFinished (processor);
        sonaplex::test::restoreStateNamingLibrary (processor, path);
        const auto first = settle (processor, before);
        EXPECT_EQ (linesOf (first), "325") << first.joinIntoString ("\n");
        auto root = userPresetRoot (processor);
        ASSERT_NE (root, nullptr);
        ASSERT_TRUE (processor.getPresetTarget().savePreset (root->getChild ("Told Kinds")).wasOk());

        const auto rate = juce::String ((int) c.rateAfter);
        ASSERT_TRUE (damage (folder.getChildFile ("Clustering/" + rate + "/Clustered_" + rate + "_256.db")));
        // A click reads the clicked voice's library for its choice; the others bring every voice's
        // audio thread to ask for it too.
        before = juce::String (c.how) == "its tile clicked again" ? choicesOnly : loadsFinished (processor);
        c.bringBack (processor, path);
        const auto after = settle (processor, before);
        EXPECT_EQ (linesOf (after), "302") << after.joinIntoString ("\n");
        if (!after.isEmpty())
        {
            EXPECT_TRUE (after[0].contains ("Clustered_" + rate + "_256.db") || after[0].contains ("malformed")) << after[0];
        }
        root->getChild ("Told Kinds.preset")->erase();
    }
}

TEST (FailureToldOnce, TheSameFailureIsToldOnceHoweverManyReadsVoicesAndInstancesMeetIt)
{
    // No analysis data at all: a failure the rate has no part in.
    const auto folder = copyOfRealLibrary ("Told Once Everywhere");
    ASSERT_TRUE (folder.getChildFile ("Clustering").deleteRecursively());
    const auto path = folder.getFullPathName();
    sonaplex::audio::LoadFailureRecord::shared().forget();
    takeRecordTexts();

    // As a DAW opens a session: restored before the host prepares, then prepared at once.
    auto first = std::make_unique<Vesk_templateAudioProcessor>();
    sonaplex::test::restoreStateNamingLibrary (*first, path);
    first->prepareToPlay (48000.0, 256);
    auto told = settle (*first, {0, 0, 0, 0});
    EXPECT_EQ (linesOf (told), "162") << told.joinIntoString ("\n");

    const struct
    {
        const char* what;
        std::function<void (Vesk_templateAudioProcessor&)> meetAgain;
    } again[] = {
        {"the session restored again", [&path] (Vesk_templateAudioProcessor& p)
         { sonaplex::test::restoreStateNamingLibrary (p, path); }},
        {"other sounds chosen", [] (Vesk_templateAudioProcessor& p)
         {
             auto customData = p.getStore().getCurrent().getChildWithName ("other").getChildWithName ("customPresetData");
             for (int v = 0; v < numVoices; ++v)
                 customData.getChildWithName (kLibraryDataTreeType + juce::String (v)).setProperty (kLibraryPropertyIds[2], "1,0", nullptr);
         }},
        {"the host's rate changed", [] (Vesk_templateAudioProcessor& p)
         { p.prepareToPlay (44100.0, 256); }},
    };
    for (const auto& a : again)
    {
        SCOPED_TRACE (a.what);
        const auto before = loadsFinished (*first);
        a.meetAgain (*first);
        const auto records = settle (*first, before);
        EXPECT_TRUE (records.isEmpty()) << records.joinIntoString ("\n");
    }

    // Another instance with the same session (a host making one afresh), and the first one gone.
    auto second = std::make_unique<Vesk_templateAudioProcessor>();
    sonaplex::test::restoreStateNamingLibrary (*second, path);
    second->prepareToPlay (48000.0, 256);
    auto records = settle (*second, {0, 0, 0, 0});
    EXPECT_TRUE (records.isEmpty()) << records.joinIntoString ("\n");
    first.reset();
    const auto before = loadsFinished (*second);
    sonaplex::test::restoreStateNamingLibrary (*second, path);
    records = settle (*second, before);
    EXPECT_TRUE (records.isEmpty()) << records.joinIntoString ("\n");

    // The user chooses it again: told anew.
    auto& router = second->getRouter();
    router.sendMessage ({router.getMessageId (kChooseVoiceLibraryAgainKey), 0});
    records = settle (*second, choicesOnly);
    EXPECT_EQ (linesOf (records), "162") << records.joinIntoString ("\n");
}
