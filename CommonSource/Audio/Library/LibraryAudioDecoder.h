#pragma once

#include "DecodedAudioBudget.h"
#include "FileHashCheck.h"
#include "SharedLibraryAudio.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

namespace sonaplex::audio
{
/**
    Decodes a library's sound files (read by the rule Corpusmaker reads them by, LibrarySoundFile:
    by what they hold, first channel, whole) into one
    DecodedLibrary: the files side by side, a few threads at a time, in chunks, each sound's
    bytes reserved in the budget as its length becomes known (a library the budget cannot hold
    ends with nothing reserved).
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
        std::function<void (const juce::String& file, const juce::String& why)> fileFailed; // a file could not be read as a library's sound, and why
        std::function<void (int64_t bytes)> tooLarge;                                       // the library's weight did not fit the budget
    };

    /**
        Decodes files (sound id -> path; "silence" entries are skipped) into copy, whose bytes
        are reserved in budget (and stay reserved when the result is loaded, someFilesFailed or
        stopped: the caller keeps or gives them back; none when tooLarge). Every file's MD5 is
        made from the bytes decoded, remembered for the process; the promise, when given, is kept
        file by file, so a file check waiting on it gets each digest without reading the file
        again. A WAV file is opened once. Throws std::bad_alloc when the memory cannot be had.
    */
    static Result decode (DecodedLibrary& copy, const std::map<int, juce::String>& files, DecodedAudioBudget& budget, const std::function<bool()>& stop, const Problems& problems, FileHashCheck::ReadPromise* promise = nullptr);

    /** The decodes begun in the process (for tests and the memory tool). */
    static int getNumDecodesBegun() noexcept;
};
} // namespace sonaplex::audio
