// Counts heap allocations and frees made on the voices' audio thread: a thread-local flag marks the
// code under test, and the replaced global operators new and delete count while it is set. JUCE's
// containers grow through malloc and realloc rather than operator new, so the malloc family is
// counted too, except under a sanitizer, which owns malloc.
#include "AudioTestLibraries.h"
#include "MessagePump.h"
#include "VoiceTestRig.h"

#include <CommonSource/Audio/HopAnalysis.h>
#include <CommonSource/Audio/SharedLibraryAudio.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define SONAPLEX_VOICE_TEST_COUNTS_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define SONAPLEX_VOICE_TEST_COUNTS_MALLOC 0
#endif
#endif
#ifndef SONAPLEX_VOICE_TEST_COUNTS_MALLOC
#define SONAPLEX_VOICE_TEST_COUNTS_MALLOC 1
#endif

namespace
{
thread_local bool countingHere = false;
std::atomic<long> countedAllocations{0};
std::atomic<long> countedFrees{0};
constexpr bool countsMalloc = SONAPLEX_VOICE_TEST_COUNTS_MALLOC != 0;

void noteAllocation() noexcept
{
    if (countingHere)
        countedAllocations.fetch_add (1, std::memory_order_relaxed);
}

void noteFree (void* p) noexcept
{
    if (countingHere && p != nullptr)
        countedFrees.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (std::size_t size)
{
    if (!countsMalloc)
        noteAllocation();
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (!countsMalloc)
        noteFree (p);
    std::free (p);
}

struct CountScope
{
    CountScope() { countingHere = true; }
    ~CountScope() { countingHere = false; }
};
} // namespace

#if SONAPLEX_VOICE_TEST_COUNTS_MALLOC
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }
    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }
    void* realloc (void* p, std::size_t size) noexcept
    {
        noteAllocation();
        noteFree (p);
        return __libc_realloc (p, size);
    }
    void free (void* p) noexcept
    {
        noteFree (p);
        __libc_free (p);
    }
}
#endif

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (!countsMalloc)
        noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}

// The replaced operator new hands out malloc'd memory, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete (void* p) noexcept
{
    release (p);
}
void operator delete[] (void* p) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    release (p);
}
#pragma GCC diagnostic pop

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;

TEST (VoiceAllocationTest, AudioThreadNeitherAllocatesNorFreesWhilePlayingOrWhileTheLibraryChanges100Times)
{
    const auto& real = getRealLibrary();
    ASSERT_TRUE (real.database.existsAsFile());
    // A second, small library of one sound.
    const auto media = getLibrariesFolder().getSiblingFile ("media Second");
    media.createDirectory();
    convertWithSox (sonicPiSample ("ambi_glass_rub"), media.getChildFile ("glass.wav"));
    ASSERT_TRUE (buildLibrary (media, "Second", getLibrariesFolder()).existsAsFile());
    const juce::var libraries[2] = {real.libraryFolder.getFullPathName(), getLibrariesFolder().getChildFile ("Second").getFullPathName()};

    // Play states and regions change too: their texts travel to the loader whole, and the ones
    // the audio thread lets go of leave through the message thread.
    const juce::var playStates[2] = {"1,1,1,1", "1,0,1,1"};
    const juce::var regions[2] = {"0-1,0-1,0-1,0-1", "0.25-0.5,0-1,0.1-0.9,0-1"};

    VoiceTestRig rig;
    const juce::Identifier pathKey (kLibraryPropertyIds[0]), playKey (kLibraryPropertyIds[2]), regionsKey (kLibraryPropertyIds[3]);
    rig.libraryNode.setProperty (playKey, playStates[0], nullptr);
    rig.libraryNode.setProperty (regionsKey, regions[0], nullptr);
    ASSERT_TRUE (rig.loadAndPlay (libraries[1].toString()));
    // A second voice plays the real library throughout: each time the first chooses it, the two
    // share one decoded copy, and the first lets go of its share at the next change.
    VoiceTestRig companion;
    ASSERT_TRUE (companion.loadAndPlay (libraries[0].toString()));

    std::atomic<bool> finished{false};
    std::atomic<long> steadyAllocations{-1}, changeAllocations{-1}, steadyFrees{-1}, changeFrees{-1};
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> hop (2, 256);
                           juce::Random random (2024);
                           const auto fill = [&]
                           {
                               for (int i = 0; i < 256; ++i)
                                   hop.setSample (0, i, (random.nextFloat() - 0.5f) * 0.4f);
                               hop.copyFrom (1, 0, hop, 0, 0, 256);
                           };
                           countedAllocations = 0;
                           countedFrees = 0;
                           for (int i = 0; i < 400; ++i)
                           {
                               fill();
                               const CountScope scope;
                               rig.processHop (hop, true);
                               companion.processHop (hop, true);
                           }
                           steadyAllocations = countedAllocations.load();
                           steadyFrees = countedFrees.load();

                           countedAllocations = 0;
                           countedFrees = 0;
                           for (int change = 0; change < 100; ++change)
                           {
                               {
                                   const CountScope scope;
                                   if (change % 3 == 2)
                                   {
                                       rig.libraryNode.setProperty (playKey, playStates[change % 2], nullptr);
                                       rig.libraryNode.setProperty (regionsKey, regions[change % 2], nullptr);
                                   }
                                   rig.libraryNode.setProperty (pathKey, libraries[change % 2], nullptr);
                               }
                               for (int i = 0; i < 8; ++i)
                               {
                                   fill();
                                   const CountScope scope;
                                   rig.processHop (hop, true);
                                   companion.processHop (hop, true);
                               }
                               std::this_thread::sleep_for (std::chrono::milliseconds (1));
                           }
                           // Play on until the library chosen last sounds.
                           for (int i = 0; i < 20000 && rig.voice->getState() != TessivDSP::playing; ++i)
                           {
                               fill();
                               {
                                   const CountScope scope;
                                   rig.processHop (hop, true);
                                   companion.processHop (hop, true);
                               }
                               std::this_thread::sleep_for (std::chrono::milliseconds (1));
                           }
                           for (int i = 0; i < 50; ++i)
                           {
                               fill();
                               const CountScope scope;
                               rig.processHop (hop, true);
                               companion.processHop (hop, true);
                           }
                           changeAllocations = countedAllocations.load();
                           changeFrees = countedFrees.load();
                           finished = true; });
    sonaplex::test::pumpUntil ([&]
                               { return finished.load(); },
                               120000);
    audio.join();

    EXPECT_EQ (steadyAllocations.load(), 0);
    EXPECT_EQ (changeAllocations.load(), 0);
    EXPECT_EQ (steadyFrees.load(), 0);
    EXPECT_EQ (changeFrees.load(), 0);
    EXPECT_EQ (companion.voice->getState(), TessivDSP::playing);
    ASSERT_EQ (rig.voice->getState(), TessivDSP::playing);
    // The latest request wins: the voice plays the library chosen last.
    EXPECT_TRUE (rig.voice->getSearch().getDatabasePath().startsWith (libraries[99 % 2].toString() + "/")) << rig.voice->getSearch().getDatabasePath();
    sonaplex::test::pumpMessages (60);
    EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
}

TEST (VoiceAllocationTest, FourVoicesOnOneSharedCopyAndOneHopAnalysisNeitherAllocateNorFree)
{
    // As in the plug-in: four voices fed the same hop, lending each other their input's measures,
    // all reading the one decoded copy of the real library.
    const auto& real = getRealLibrary();
    ASSERT_TRUE (real.database.existsAsFile());
    SharedHopAnalysis share;
    share.prepare (512);
    std::array<std::unique_ptr<VoiceTestRig>, 4> rigs;
    for (auto& rig : rigs)
    {
        rig = std::make_unique<VoiceTestRig>();
        rig->voice->setSharedHopAnalysis (&share);
        ASSERT_TRUE (rig->loadAndPlay (real.libraryFolder.getFullPathName()));
    }
    for (auto& rig : rigs)
        EXPECT_EQ (rig->voice->getHeldAudio(), rigs[0]->voice->getHeldAudio());
    EXPECT_EQ (SharedLibraryAudio::getInstance().getNumLiveCopies(), 1);

    const auto sharedBefore = share.getNumShared();
    std::atomic<long> allocations{-1}, frees{-1};
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> input (1, 256), hop (2, 256);
                           juce::Random random (11);
                           countedAllocations = 0;
                           countedFrees = 0;
                           for (int i = 0; i < 400; ++i)
                           {
                               // A loud burst every 40 hops gives the transient voices onsets to play.
                               const auto level = i % 40 < 2 ? 0.8f : 0.1f;
                               for (int s = 0; s < 256; ++s)
                                   input.setSample (0, s, (random.nextFloat() - 0.5f) * level);
                               const CountScope scope;
                               for (auto& rig : rigs)
                               {
                                   hop.copyFrom (0, 0, input, 0, 0, 256);
                                   hop.copyFrom (1, 0, input, 0, 0, 256);
                                   rig->processHop (hop, true);
                               }
                           }
                           allocations = countedAllocations.load();
                           frees = countedFrees.load(); });
    audio.join();

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (frees.load(), 0);
    // The lending path ran: three of every four voices took what the first measured.
    EXPECT_GT (share.getNumShared(), sharedBefore);
    for (auto& rig : rigs)
        EXPECT_EQ (rig->voice->getState(), TessivDSP::playing);
}
