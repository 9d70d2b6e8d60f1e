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
        file changed on disk makes a new copy rather than reuse the old one. */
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
