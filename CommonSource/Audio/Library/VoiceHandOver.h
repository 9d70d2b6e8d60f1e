#pragma once

#include "ClusteringSearch.h"
#include "LoadRequestMailbox.h"
#include "SoundStore.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace sonaplex::audio
{
/**
    What a voice's audio thread and its loader share, and the rule they keep: the loader writes
    the library the voice plays (the search's tables and the sounds) only while the state is
    stopped, which only the audio thread enters, after its fade; the audio thread reads them only
    while it plays, fades with the library ready, or starts. Every field is an atomic or is
    guarded by that rule: no lock is shared.

    Requests travel in the mailbox (the audio thread writes, the loader takes); the loader ends
    each one by moving the state from stopped to loaded for that request, or leaving it stopped.
*/
class VoiceHandOver
{
public:
    /** The load states: playing, fading out, loaded, starting, stopped. */
    enum State
    {
        playing = 0,
        fadingOut = 1,
        loaded = 2,
        starting = 3,
        stopped = 4
    };

    /** A voice stopped, with no library; made on the thread that makes the voice. */
    VoiceHandOver();
    virtual ~VoiceHandOver() = default;

    /** The current load state. Any thread. */
    int getState() const noexcept;

    /** Every state the voice entered, oldest first (the last 64). Any thread. */
    std::vector<int> getStateHistory() const;

    /** Enters state for request sequence. The audio thread (and the loader, through markLoaded). */
    void storeState (uint32_t sequence, int state) noexcept;

    /** Loader: stopped becomes loaded, unless a newer request (which owns the stopped state) came. */
    void markLoaded (uint32_t sequence) noexcept;

    /** The empty sounds playingSounds points at while the voice plays none. Any thread. */
    static const SoundStore& silentSounds() noexcept;

    /** The library the voice plays: read by the audio thread, written by the loader (see above). */
    ClusteringSearch clusteringSearch;
    std::atomic<const SoundStore*> playingSounds;

    /** Requests from the audio thread to the loader. */
    LoadRequestMailbox mailbox{4096};

    std::atomic<bool> isReady{false};  // the loaded library may be played
    std::atomic<bool> isBusy{false};   // the loader works on a request of the mailbox
    std::atomic<bool> allMuted{false}; // no sound plays by the play states
    std::atomic<bool> slotsNeedReset{false};
    std::atomic<bool> transientsAvailable{false};
    std::atomic<uint32_t> latestFullGeneration{0};    // the newest full load the audio thread asked for
    std::atomic<uint32_t> latestLibraryGeneration{0}; // and the newest that was not only for a new rate
    std::atomic<uint32_t> answeredSequence{0};        // the last request the loader has dealt with
    std::atomic<double> requestedSampleRate{0.0};     // the host's rate; 0 until the host prepares
    std::atomic<int> loadsFinished{0};
    std::atomic<int> numTransientsLoaded{0}; // the transients the engine may pick from (0 while loading)
    std::atomic<int64_t> decodedBytes{0};    // of the copy the voice plays

    // A library named again while the voice plays it may have been rebuilt in its place since it
    // was read. The audio thread, which cannot look at files, tells the loader that it kept one;
    // the loader tells it the full generation of a played library whose database on disk is no
    // longer the one read (0: none), and the audio thread asks for that library again.
    std::atomic<bool> playedLibraryNamedAgain{false};
    std::atomic<uint32_t> outdatedFullGeneration{0};

    // A library handed over ahead of the audio thread's request: a choice read it while the voice
    // stood stopped and idle, and the loader put it in place. The audio thread, when it comes to
    // ask for that very library (path, rate, play states), takes it in the same hop instead of
    // asking: a render faster than real time that the host does not call offline finds the voice
    // ready in its first block. The offer is a ticket (0: none) with the fields before it; the
    // audio thread takes it by setting offerTaken, the loader withdraws it by setting it to 0,
    // each by a compare-exchange on the ticket, so exactly one of them wins. The library offered
    // is written only while no offer stands; taken, it is the voice's as a request's would be.
    static constexpr uint64_t offerTaken = uint64_t{1} << 63;
    std::atomic<uint64_t> offer{0};
    std::atomic<uint64_t> offeredPathDigest{0};    // pathDigest of the library's path
    std::atomic<uint64_t> offeredRegionsKey{0};    // regionsKeyOf its play states and positions
    std::atomic<double> offeredRate{0.0};          // the host's rate it was read at
    std::atomic<uint32_t> takenFullGeneration{0};  // the audio thread's generations when it took it
    std::atomic<uint32_t> takenRegionGeneration{0};

    /** A digest of a library path in its one spelling (PathSpelling::normalisePath), read up
        to its NUL or size bytes; allocates nothing. Any thread. */
    static uint64_t pathDigest (const char* utf8Path, size_t size) noexcept;

    /** A digest of the play states and start-end positions a request carries (0 without play
        states): the audio thread's and the loader's are alike for one node. Any thread. */
    virtual uint64_t regionsKeyOf (const juce::var& playStates, const juce::var& positions) const noexcept = 0;

private:
    void logState (int state) noexcept;

    std::atomic<uint64_t> stateWord{stopped}; // request sequence << 8 | state
    std::array<std::atomic<int>, 64> stateLog{};
    std::atomic<int> stateLogCount{0};

    VoiceHandOver (const VoiceHandOver&) = delete;
    VoiceHandOver& operator= (const VoiceHandOver&) = delete;
};
} // namespace sonaplex::audio
