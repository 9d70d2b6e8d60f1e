#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk
{
/**
    A copy of each text waiting in the log writer's queues (LogWriter), kept where a handler of a
    crash signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) may read it: fixed slots on the heap,
    claimed and freed through one atomic word each, never locked. When the process dies of such a
    signal, the handler appends the texts still waiting to their files with write(2), oldest
    first, each in one call, then hands the signal on to the handler there was before (the
    default one ends the process as it would have): what explains a crash is not lost with the
    queue. A text the writer was writing at that moment may be in its file twice.

    The handlers are the module's guests: installed with the first text kept, for those signals
    only; at the module's unloading (or the process's end) the handlers there were are put back,
    unless another has been installed over ours since (it may hand the signal on to us). A text
    longer than maxTextBytes is kept cut; when all slots hold texts, an error takes the slot of
    the oldest notice, and a text that finds none is not kept (the queue still writes it).

    Thread-safety: keep and release from any thread but the audio thread.
*/
class LogCrashRecords
{
public:
    /** Slots for waiting texts. */
    static constexpr size_t numSlots = 128;
    /** Longest path kept; texts for longer ones are not. */
    static constexpr size_t maxPathBytes = 1024;
    /** Longest text kept; the rest of a longer one is cut off. */
    static constexpr size_t maxTextBytes = 2048;

    /** A kept text's claim, for release; none is 0. */
    using Claim = std::uint64_t;

    /** Keeps a copy of text for file path until released; installs the handlers the first time.
        Returns the claim, or 0 when it was not kept. Makes the file when it is missing and
        makesMissingFile, as the writer would. */
    static Claim keep (const std::string& path, const std::string& text, bool isError, bool makesMissingFile);

    /** The text is in its file, dropped or handed elsewhere: a crash no longer writes it. */
    static void release (Claim claim) noexcept;

    /** Texts kept now (for tests). */
    static int getNumKept() noexcept;

    /** Whether this module's handlers are installed now (for tests). */
    static bool areHandlersInstalled() noexcept;
};
} // namespace vesk
