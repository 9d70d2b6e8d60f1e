#pragma once

#include "DecodedAudioBudget.h"
#include "SharedLibraryAudio.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

namespace sonaplex::audio
{
/**
    Decodes a library's sound files (WAV, AIFF, Ogg Vorbis; first channel, read whole) into one
    DecodedLibrary: first it weighs every file, a file at a time, then reserves the whole weight
    in the budget, then decodes the files side by side, a few threads at a time, in chunks.
    Asks stop between files and every chunk, so it ends within milliseconds when told.
    Loader threads only.
*/
class LibraryAudioDecoder
{
public:
    /** How a decode ended. */
    enum class Result
    {
        loaded,
        someFilesFailed,
        tooLarge,
        stopped
    };

    /** What the decoder tells its caller about problems (either may be empty). */
    struct Problems
    {
        std::function<void()> fileFailed;             // a file could not be opened or read
        std::function<void (int64_t bytes)> tooLarge; // the library's weight did not fit the budget
    };

    /**
        Decodes files (sound id -> path; "silence" entries are skipped) into copy, whose bytes
        are reserved in budget (and stay reserved when the result is loaded or someFilesFailed:
        the caller keeps or gives them back). With promiseDigests, every file's MD5 is made from the
        same bytes and a file check running meanwhile waits for it rather than read the file again.
        Throws std::bad_alloc when the memory cannot be had.
    */
    static Result decode (DecodedLibrary& copy, const std::map<int, juce::String>& files, DecodedAudioBudget& budget, const std::function<bool()>& stop, const Problems& problems, bool promiseDigests = false);

    /** The decodes begun in the process (for tests and the memory tool). */
    static int getNumDecodesBegun() noexcept;
};
} // namespace sonaplex::audio
