// One decoded copy of a library's audio however many voices or plug-in instances play it, counted
// once against each plug-in's decoded-size bound and freed when its last voice lets go.
#include "AudioTestLibraries.h"
#include "MessagePump.h"
#include "VoiceTestRig.h"

#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;

namespace
{
/** Voices on one tree, as a plug-in's four are, sharing a budget. */
struct Voices
{
    explicit Voices (int count, std::shared_ptr<DecodedAudioBudget> sharedBudget)
        : root (vesk::getCriticalThreadTreeType())
        , budget (std::move (sharedBudget))
    {
        for (int v = 0; v < count; ++v)
        {
            const vesk::ValueTreePath libraryPath (root, "/customPresetData/libraryDataTree" + juce::String (v));
            const vesk::ValueTreePath controlPath (root, "/customPresetData/VoiceControlsTree" + juce::String (v));
            nodes.push_back (libraryPath.findOrCreate (false));
            voices.push_back (std::make_unique<TessivDSP> (libraryPath, controlPath, v, budget));
            voices.back()->addListener (&events);
            voices.back()->prepare (44100.0, 256);
        }
    }

    void choose (int v, const juce::File& library)
    {
        awaited[(size_t) v] = voices[(size_t) v]->getNumLoadsFinished() + 1;
        nodes[(size_t) v].setProperty (kLibraryPropertyIds[0], library.getFullPathName(), nullptr);
    }

    /** Runs silent hops until every voice has answered its latest choice (and plays, if it loaded). */
    bool settle (int timeoutMs = sonaplex::test::waitLimitMs)
    {
        juce::AudioBuffer<float> hop (2, 256);
        return sonaplex::test::pumpUntil ([&]
                                          {
                                              for (auto& voice : voices)
                                              {
                                                  hop.clear();
                                                  voice->processMainEngine (hop);
                                              }
                                              for (size_t v = 0; v < voices.size(); ++v)
                                              {
                                                  const auto state = voices[v]->getState();
                                                  if (voices[v]->getNumLoadsFinished() < awaited[v] || voices[v]->isLoaderBusy() || state == TessivDSP::loaded
                                                      || state == TessivDSP::starting || state == TessivDSP::fadingOut)
                                                      return false;
                                              }
                                              return true; },
                                          timeoutMs);
    }

    juce::ValueTree root;
    std::shared_ptr<DecodedAudioBudget> budget;
    std::vector<juce::ValueTree> nodes;
    VoiceEvents events;
    std::vector<std::unique_ptr<TessivDSP>> voices;
    std::array<int, 4> awaited{};
};
} // namespace

TEST (SharedLibraryAudio, FourVoicesAndASecondInstanceHoldOneCopyCountedOncePerPlugInAndFreedByTheLast)
{
    const auto& real = getRealLibrary();
    ASSERT_TRUE (real.database.existsAsFile());
    // Another library naming the very same files: its voices share the copy too.
    const auto sameFiles = copyOfRealLibrary ("Same Files");

    auto first = std::make_unique<Voices> (4, std::make_shared<DecodedAudioBudget>());
    for (int v = 0; v < 4; ++v)
        first->choose (v, v == 3 ? sameFiles : real.libraryFolder);
    ASSERT_TRUE (first->settle());

    const auto* copy = first->voices[0]->getPlayedAudio();
    ASSERT_NE (copy, nullptr);
    EXPECT_GT (copy->bytes, 0);
    EXPECT_GT (copy->sounds.size(), 0);
    for (const auto& voice : first->voices)
    {
        EXPECT_EQ (voice->getState(), TessivDSP::playing);
        EXPECT_EQ (voice->getPlayedAudio(), copy);
        EXPECT_EQ (voice->getDecodedBytes(), copy->bytes);
    }
    EXPECT_EQ (first->budget->getUsedBytes(), copy->bytes);
    EXPECT_EQ (SharedLibraryAudio::getInstance().getNumLiveCopies(), 1);

    // A second plug-in's voice: the same copy, counted once in its own budget.
    auto second = std::make_unique<Voices> (1, std::make_shared<DecodedAudioBudget>());
    second->choose (0, real.libraryFolder);
    ASSERT_TRUE (second->settle());
    EXPECT_EQ (second->voices[0]->getPlayedAudio(), copy);
    EXPECT_EQ (second->budget->getUsedBytes(), copy->bytes);
    EXPECT_EQ (first->budget->getUsedBytes(), copy->bytes);

    // The copy outlives the first plug-in while the second plays it, and goes with the last voice.
    first.reset();
    EXPECT_EQ (SharedLibraryAudio::getInstance().getNumLiveCopies(), 1);
    EXPECT_EQ (second->voices[0]->getPlayedAudio(), copy);
    second.reset();
    EXPECT_EQ (SharedLibraryAudio::getInstance().getNumLiveCopies(), 0);
}

TEST (SharedLibraryAudio, TheDecodedBoundWeighsASharedCopyOnceAndStillRefusesWhatDoesNotFit)
{
    const auto& real = getRealLibrary();
    ASSERT_TRUE (real.database.existsAsFile());
    int64_t realBytes = 0;
    {
        Voices probe (1, std::make_shared<DecodedAudioBudget>());
        probe.choose (0, real.libraryFolder);
        ASSERT_TRUE (probe.settle());
        realBytes = probe.voices[0]->getDecodedBytes();
    }
    ASSERT_GT (realBytes, 0);

    // Room for one copy and a little more: four voices on it fit, where four copies would not.
    Voices voices (4, std::make_shared<DecodedAudioBudget> (realBytes + realBytes / 4));
    for (int v = 0; v < 4; ++v)
        voices.choose (v, real.libraryFolder);
    ASSERT_TRUE (voices.settle());
    for (const auto& voice : voices.voices)
        EXPECT_EQ (voice->getState(), TessivDSP::playing);
    EXPECT_EQ (voices.budget->getUsedBytes(), realBytes);

    // Other files of more than what is left are refused by name; the rest play on.
    const auto media = getLibrariesFolder().getSiblingFile ("media Larger");
    media.createDirectory();
    ASSERT_TRUE (convertWithSox (sonicPiSample ("loop_amen"), media.getChildFile ("amen.wav")));
    ASSERT_TRUE (convertWithSox (sonicPiSample ("ambi_choir"), media.getChildFile ("choir.wav")));
    ASSERT_TRUE (buildLibrary (media, "Larger", getLibrariesFolder()).existsAsFile());
    voices.choose (3, getLibrariesFolder().getChildFile ("Larger"));
    ASSERT_TRUE (voices.settle());
    sonaplex::test::pumpUntil ([&]
                               { return voices.events.messages.joinIntoString ("\n").contains ("The library Larger is too large to load"); },
                               sonaplex::test::waitLimitMs);
    EXPECT_TRUE (voices.events.messages.joinIntoString ("\n").contains ("The library Larger is too large to load")) << voices.events.messages.joinIntoString ("\n");
    EXPECT_EQ (voices.voices[3]->getState(), TessivDSP::stopped);
    EXPECT_EQ (voices.voices[3]->getDecodedBytes(), 0);
    EXPECT_EQ (voices.budget->getUsedBytes(), realBytes);
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ (voices.voices[(size_t) v]->getState(), TessivDSP::playing);
}

TEST (SharedLibraryAudio, AFileChangedOnDiskMakesANewCopyRatherThanReuseTheOld)
{
    const auto media = getLibrariesFolder().getSiblingFile ("media Changing");
    media.createDirectory();
    const auto sound = media.getChildFile ("glass.wav");
    ASSERT_TRUE (convertWithSox (sonicPiSample ("ambi_glass_rub"), sound));
    const std::map<int, juce::String> files{{1234567, sound.getFullPathName()}};

    const auto before = SharedLibraryAudio::keyOf (files);
    EXPECT_EQ (SharedLibraryAudio::keyOf (files), before);
    ASSERT_TRUE (sound.setLastModificationTime (sound.getLastModificationTime() - juce::RelativeTime::hours (1)));
    EXPECT_NE (SharedLibraryAudio::keyOf (files), before);
}
