#pragma once

#include "SoundStore.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace sonaplex::audio
{
/** One decoded copy of a library's audio: read-only once published, shared by every voice of
    every plug-in instance in the process that plays the same files. */
struct DecodedLibrary
{
    SoundStore sounds;
    int64_t bytes = 0;
    std::map<int, juce::String> files; // the sound ids the copy was decoded under, and their files
    // The copy whose samples this one shows under the ids of another database of the same files
    // (each rate's database names them with ids of its own); null for a decoded copy.
    std::shared_ptr<const DecodedLibrary> samplesOf;

    /** What the budget counts this copy as: the decoded copy whose samples it holds. */
    const void* budgetKey() const noexcept { return samplesOf != nullptr ? samplesOf.get() : this; }

    /** The copy with its sounds under the ids idToPath gives their files: copy itself when they
        are the ids it has, else a copy sharing its samples. */
    static std::shared_ptr<const DecodedLibrary> underIds (const std::shared_ptr<const DecodedLibrary>& copy, const std::map<int, juce::String>& idToPath);
};

/**
    The process's decoded library copies, one per set of files: a loader that finds the copy it
    needs alive takes it; one that finds another loader decoding it waits for that; otherwise it
    decodes and publishes its copy for the others. The cache holds no copy itself: a copy is freed
    when its last user lets go (a loader thread, or a voice being destroyed: never the audio thread).
    Loader threads only.
*/
class SharedLibraryAudio
{
public:
    /** The one instance of the process. */
    static SharedLibraryAudio& getInstance();

    /** Names the files a copy is decoded from, with each file's size and modification time, so a
        file changed on disk makes a new copy rather than reuse the old one. The ids the database
        gives them play no part: another rate's database of the same files shares the copy. */
    static juce::String keyOf (const std::map<int, juce::String>& idToPath);

    /** What acquire found. */
    struct Claim
    {
        std::shared_ptr<const DecodedLibrary> copy; // a live copy to play
        bool mustDecode = false;                    // none: the caller decodes, then publishes or abandons
        bool stopped = false;                       // shouldStop turned true while waiting
    };

    /** The live copy for key; or, while another loader decodes it, waits (asking shouldStop every
        20 ms) and looks again; or makes the caller its decoder. */
    Claim acquire (const juce::String& key, const std::function<bool()>& shouldStop);

    /** The decoder's finished copy, now found by later acquires. */
    void publish (const juce::String& key, const std::shared_ptr<const DecodedLibrary>& copy);

    /** The decoder gave up (stopped, or a file failed): a waiting loader decodes instead. */
    void abandon (const juce::String& key);

    /** Live copies (for tests and the memory tool). */
    int getNumLiveCopies();

    /** Where the module's statics go: the one instance is never destroyed (see
        vesk::outlivingStore); the entries no loader decodes now are dropped. */
    void letGo();

private:
    struct Entry
    {
        std::weak_ptr<const DecodedLibrary> copy;
        bool decoding = false;
    };

    std::mutex lock;
    std::condition_variable changed;
    std::map<juce::String, Entry> entries;
};
} // namespace sonaplex::audio
