#include "LogCrashRecords.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk
{
namespace
{
    // A slot's word: the text's number (from 1) shifted by two, and its state.
    constexpr std::uint64_t freeSlot = 0, filling = 1, readyNotice = 2, readyError = 3, stateMask = 3;

    bool isReady (std::uint64_t word) noexcept
    {
        return (word & stateMask) >= readyNotice;
    }

    struct Slot
    {
        std::atomic<std::uint64_t> word{freeSlot};
        // Written while filling, read once ready.
        bool makesMissingFile = false;
        size_t pathBytes = 0;
        size_t textBytes = 0;
        char path[LogCrashRecords::maxPathBytes];
        char text[LogCrashRecords::maxTextBytes];
    };

    struct Slots
    {
        std::array<Slot, LogCrashRecords::numSlots> slots;
        std::atomic<std::uint64_t> nextNumber{1};
    };

    // Made with the first text, never destroyed: a crash may come while the statics go.
    std::atomic<Slots*> existingSlots{nullptr};
    // Set as the crash is written: no slot changes after.
    std::atomic<bool> isCrashing{false};

    Slots& getSlots()
    {
        static Slots* const made = []
        {
            auto* slots = new Slots();
            existingSlots = slots;
            return slots;
        }();
        return *made;
    }

    constexpr std::array<int, 5> crashSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

    // Plain data, as a handler may read it; written once, before the handlers go in.
    struct sigaction previousActions[crashSignals.size()];
    std::atomic<bool> areInstalled{false};
    std::once_flag installOnce;

    // -- what the handler runs: async-signal-safe calls only ------------------------------------

    void appendTo (const Slot& slot)
    {
        const auto flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | (slot.makesMissingFile ? O_CREAT : 0);
        const auto fd = ::open (slot.path, flags, 0644);
        if (fd < 0)
            return;
        struct stat info
        {
        };
        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
        {
            for (size_t done = 0; done < slot.textBytes;)
            {
                const auto written = ::write (fd, slot.text + done, slot.textBytes - done);
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    break;
                done += static_cast<size_t> (written);
            }
        }
        ::close (fd);
    }

    void writeWaitingTexts()
    {
        auto* slots = existingSlots.load();
        if (slots == nullptr)
            return;

        // Oldest first: the smallest number after the last one written, each time.
        std::uint64_t last = 0;
        for (;;)
        {
            const Slot* next = nullptr;
            std::uint64_t nextNumber = 0;
            for (const auto& slot : slots->slots)
            {
                const auto word = slot.word.load (std::memory_order_acquire);
                const auto number = word >> 2;
                if (isReady (word) && number > last && (next == nullptr || number < nextNumber))
                {
                    next = &slot;
                    nextNumber = number;
                }
            }
            if (next == nullptr)
                return;
            appendTo (*next);
            last = nextNumber;
        }
    }

    int indexOf (int signal)
    {
        for (size_t i = 0; i < crashSignals.size(); ++i)
            if (crashSignals[i] == signal)
                return (int) i;
        return -1;
    }

    void onCrash (int signal, siginfo_t* info, void* context)
    {
        const auto savedErrno = errno;
        if (!isCrashing.exchange (true))
            writeWaitingTexts();

        const auto index = indexOf (signal);
        if (index < 0)
            return;
        const auto& previous = previousActions[index];
        if ((previous.sa_flags & SA_SIGINFO) != 0)
        {
            if (previous.sa_sigaction != nullptr)
                previous.sa_sigaction (signal, info, context);
        }
        else if (previous.sa_handler == SIG_DFL)
        {
            // The default action, as if we had never been here: raised again, it comes once this
            // handler returns (a fault also comes again as the instruction is retried).
            struct sigaction defaultAction
            {
            };
            defaultAction.sa_handler = SIG_DFL;
            sigemptyset (&defaultAction.sa_mask);
            ::sigaction (signal, &defaultAction, nullptr);
            ::raise (signal);
        }
        else if (previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr)
            previous.sa_handler (signal);
        errno = savedErrno;
    }

    // -- installing and putting back ------------------------------------------------------------

    void install()
    {
        struct sigaction action
        {
        };
        action.sa_sigaction = &onCrash;
        // On the thread's alternate stack where it has one (a stack overflow's fault).
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset (&action.sa_mask);

        for (size_t i = 0; i < crashSignals.size(); ++i)
            ::sigaction (crashSignals[i], nullptr, &previousActions[i]);
        areInstalled = true;
        for (size_t i = 0; i < crashSignals.size(); ++i)
            ::sigaction (crashSignals[i], &action, nullptr);
    }

    // The module's code goes with its unloading: a handler of ours left in place would be called
    // into nothing. One installed over ours since stays (it may call ours on, and ours stays only
    // until that is put back in turn).
    struct PutBackAtUnload
    {
        ~PutBackAtUnload()
        {
            if (!areInstalled.exchange (false))
                return;
            for (size_t i = 0; i < crashSignals.size(); ++i)
            {
                struct sigaction current
                {
                };
                if (::sigaction (crashSignals[i], nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0
                    && current.sa_sigaction == &onCrash)
                    ::sigaction (crashSignals[i], &previousActions[i], nullptr);
            }
        }
    } putBackAtUnload;

    void fill (Slot& slot, std::uint64_t number, const std::string& path, const std::string& text, bool isError, bool makesMissingFile)
    {
        slot.makesMissingFile = makesMissingFile;
        std::memcpy (slot.path, path.data(), path.size());
        slot.path[path.size()] = '\0';
        slot.pathBytes = path.size();
        slot.textBytes = std::min (text.size(), LogCrashRecords::maxTextBytes);
        std::memcpy (slot.text, text.data(), slot.textBytes);
        // A cut text still ends its line.
        if (slot.textBytes < text.size() && slot.textBytes >= 2)
        {
            slot.text[slot.textBytes - 2] = '\r';
            slot.text[slot.textBytes - 1] = '\n';
        }
        slot.word.store ((number << 2) | (isError ? readyError : readyNotice), std::memory_order_release);
    }

    // The oldest notice waiting, for an error to take its slot; null when none.
    Slot* findOldestNotice (Slots& slots, std::uint64_t& word)
    {
        Slot* oldest = nullptr;
        for (auto& slot : slots.slots)
        {
            const auto seen = slot.word.load (std::memory_order_acquire);
            if ((seen & stateMask) == readyNotice && (oldest == nullptr || seen < word))
            {
                oldest = &slot;
                word = seen;
            }
        }
        return oldest;
    }
} // namespace

LogCrashRecords::Claim LogCrashRecords::keep (const std::string& path, const std::string& text, bool isError, bool makesMissingFile)
{
    if (path.empty() || path.size() >= maxPathBytes || path.find ('\0') != std::string::npos || isCrashing.load())
        return 0;

    auto& slots = getSlots();
    std::call_once (installOnce, install);

    const auto number = slots.nextNumber.fetch_add (1);
    for (size_t i = 0; i < numSlots; ++i)
    {
        const auto index = (number + i) % numSlots;
        auto& slot = slots.slots[index];
        auto expected = freeSlot;
        if (slot.word.compare_exchange_strong (expected, (number << 2) | filling))
        {
            fill (slot, number, path, text, isError, makesMissingFile);
            return number * numSlots + index;
        }
    }

    // Every slot holds a text: an error goes before a notice. Its claim no longer matches, so
    // the notice's release leaves the slot alone.
    for (int tries = 0; isError && tries < 4; ++tries)
    {
        std::uint64_t word = 0;
        auto* notice = findOldestNotice (slots, word);
        if (notice == nullptr)
            break;
        if (notice->word.compare_exchange_strong (word, (number << 2) | filling))
        {
            fill (*notice, number, path, text, isError, makesMissingFile);
            return number * numSlots + (std::uint64_t) (notice - slots.slots.data());
        }
    }
    return 0;
}

void LogCrashRecords::release (Claim claim) noexcept
{
    auto* slots = existingSlots.load();
    if (claim == 0 || slots == nullptr || isCrashing.load())
        return;
    auto& word = slots->slots[claim % numSlots].word;
    const auto number = claim / numSlots;
    for (const auto state : {readyNotice, readyError})
    {
        auto expected = (number << 2) | state;
        if (word.compare_exchange_strong (expected, freeSlot))
            return;
    }
}

int LogCrashRecords::getNumKept() noexcept
{
    auto* slots = existingSlots.load();
    int count = 0;
    if (slots != nullptr)
        for (const auto& slot : slots->slots)
            count += isReady (slot.word.load()) ? 1 : 0;
    return count;
}

bool LogCrashRecords::areHandlersInstalled() noexcept
{
    return areInstalled.load();
}
} // namespace vesk
