// The stores every loader of the module shares, used on by loaders that the process's end finds
// running: a host's exit() while an instance whose disk never answered is kept for good, its
// loaders left to end by themselves. Ending the process destroys the statics under them; each
// store must stay usable however late they come. Each case ends a process of its own.
#include "AudioTestLibraries.h"
#include "TestEnvironment.h"

#include <CommonSource/Audio/Library/FileHashCheck.h>
#include <CommonSource/Audio/Library/FindRegistry.h>
#include <CommonSource/Audio/Library/FoundDatabase.h>
#include <CommonSource/Audio/Library/FrameTableReader.h>
#include <CommonSource/Audio/Library/LibrarySoundList.h>
#include <CommonSource/Audio/Library/LoadFailureRecord.h>
#include <CommonSource/Audio/Library/SharedLibraryAudio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;

namespace
{
// Where the child processes find the parent's library: each builds none of its own.
constexpr const char* libraryVariable = "SONAPLEX_TEST_STORES_LIBRARY";

struct QuietListener final : FindRegistry::Listener
{
    void librarySoundsFound (const juce::String&) override {}
};

// One loader's use of every shared store, round after round, until the process ends under it.
[[noreturn]] void useTheStoresForGood (juce::File libraryFolder, int loader, std::atomic<int>& rounds)
{
    const auto database = databaseOf (libraryFolder).getFullPathName();
    const auto sound = libraryFolder.getSiblingFile ("real media").getChildFile ("loop_amen.wav");
    const auto ids = soundIdsOf (libraryFolder);
    auto& registry = FindRegistry::shared();
    auto& failures = LoadFailureRecord::shared();
    auto& audio = SharedLibraryAudio::getInstance();
    QuietListener listener;
    FoundDatabase found;
    FrameTableReader reader (found, {}, {});
    const std::function<juce::String()> noRegions = []
    { return juce::String(); };
    for (int round = 0;; ++round)
    {
        registry.add (listener);
        const auto sounds = LibrarySoundList::of (database);
        FileHashCheck::rememberedMd5Of (sound, {});
        found.find (database);
        const auto table = reader.read (database, noRegions, ids);
        const auto key = juce::String (loader) + ":" + juce::String (round % 8);
        if (audio.acquire (key, {}).mustDecode)
            audio.publish (key, std::make_shared<DecodedLibrary>());
        failures.meet (loader, {database, "round " + juce::String (round % 4), {}, database}, (double) round);
        registry.soundsFound (libraryFolder.getFileName(), libraryFolder.getParentDirectory());
        registry.remove (listener);
        ++rounds;
    }
}

// Ends the process with exit() while four loaders use the stores; the exit status is the
// process's own unless the end faults.
[[noreturn]] void endTheProcessUnderFourLoaders (const juce::File& libraryFolder)
{
    static std::atomic<int> rounds{0};
    for (int loader = 0; loader < 4; ++loader)
        std::thread ([libraryFolder, loader]
                     { useTheStoresForGood (libraryFolder, loader, rounds); })
            .detach();
    // Every store built, and in use, before the end begins.
    while (rounds.load() < 12)
        std::this_thread::yield();
    sonaplex::test::getTestHome().deleteRecursively();
    std::exit (0);
}
} // namespace

TEST (StoresAtTheProcessEndDeathTest, LoadersStillUsingTheSharedStoresDoNotFaultTheProcessThatEndsUnderThem)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    if (std::getenv (libraryVariable) == nullptr)
    {
        const auto& library = getRealLibrary();
        ASSERT_TRUE (library.database.existsAsFile());
        ::setenv (libraryVariable, library.libraryFolder.getFullPathName().toRawUTF8(), 1);
    }
    const juce::File libraryFolder (juce::String (std::getenv (libraryVariable)));
    // The end meets the loaders at another step each time.
    for (int end = 0; end < 8; ++end)
        EXPECT_EXIT (endTheProcessUnderFourLoaders (libraryFolder), ::testing::ExitedWithCode (0), "") << "end " << end;
    ::unsetenv (libraryVariable);
}
