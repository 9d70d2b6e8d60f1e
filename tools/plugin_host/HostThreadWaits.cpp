#include "HostThreadWaits.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/uio.h>
#include <fstream>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace sonaplex::host
{
namespace
{
    constexpr int sampleEveryMs = 10;

    std::string readFile (const std::string& path)
    {
        std::ifstream in (path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // 'R' running or queued, 'S' asleep, 'D' in an uninterruptible wait (the disk).
    char stateOf (const std::string& task)
    {
        const auto stat = readFile (task + "/stat");
        const auto close = stat.rfind (')');
        return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
    }

    // The kernel stack's function names, innermost first ("futex_wait_queue", ...).
    std::vector<std::string> kernelFrames (const std::string& task)
    {
        std::vector<std::string> frames;
        std::istringstream lines (readFile (task + "/stack"));
        for (std::string line; std::getline (lines, line);)
        {
            const auto start = line.find ("] ");
            if (start == std::string::npos)
                continue;
            auto name = line.substr (start + 2);
            name = name.substr (0, name.find_first_of ("+ "));
            frames.push_back (name);
        }
        if (frames.empty())
            frames.push_back (readFile (task + "/wchan"));
        return frames;
    }

    bool inFileSystem (const std::vector<std::string>& frames)
    {
        return std::any_of (frames.begin(), frames.end(), [] (const std::string& f)
                            { return f.find ("fuse") != std::string::npos; });
    }

    bool onFutex (const std::vector<std::string>& frames)
    {
        return std::any_of (frames.begin(), frames.end(), [] (const std::string& f)
                            { return f.find ("futex") != std::string::npos; });
    }

    // The system call and the innermost frame: "__x64_sys_futex: futex_wait_queue".
    std::string keyOf (const std::vector<std::string>& frames)
    {
        std::string call;
        for (const auto& f : frames)
            if (f.rfind ("__x64_sys_", 0) == 0 || f.rfind ("__do_sys_", 0) == 0)
            {
                call = f;
                break;
            }
        return (call.empty() ? std::string ("?") : call) + ": " + frames.front();
    }
    // The thread that holds the mutex a thread waits on (glibc keeps the owner's id two words
    // past the futex word); 0 when it waits on something else (a condition keeps no owner).
    pid_t ownerOfFutex (const std::string& task)
    {
        std::istringstream call (readFile (task + "/syscall"));
        long number = -1;
        std::string address;
        if (!(call >> number >> address) || number != SYS_futex)
            return 0;
        int owner = 0;
        iovec local { &owner, sizeof (owner) };
        iovec remote { reinterpret_cast<void*> (std::stoull (address, nullptr, 16) + 8), sizeof (owner) };
        return ::process_vm_readv (::getpid(), &local, 1, &remote, 1, 0) == (ssize_t) sizeof (owner) ? (pid_t) owner : 0;
    }

    // The return addresses on a sleeping thread's user stack, as module+offset (addr2line -f -C
    // names them): the words from its stack pointer up that point into a loaded object's code.
    std::string userStack (const std::string& task)
    {
        std::istringstream call (readFile (task + "/syscall"));
        std::vector<std::string> fields;
        for (std::string field; call >> field;)
            fields.push_back (field);
        if (fields.size() < 9)
            return {};
        const auto sp = std::stoull (fields[7], nullptr, 16);
        std::vector<std::uint64_t> words (8192);
        iovec local { words.data(), words.size() * sizeof (std::uint64_t) };
        iovec remote { reinterpret_cast<void*> (sp), local.iov_len };
        auto read = ::process_vm_readv (::getpid(), &local, 1, &remote, 1, 0);
        for (auto size = local.iov_len / 2; read < 0 && size >= 512; size /= 2)
        {
            local.iov_len = remote.iov_len = size;
            read = ::process_vm_readv (::getpid(), &local, 1, &remote, 1, 0);
        }
        std::ostringstream text;
        int found = 0;
        for (std::size_t i = 0; read > 0 && i < (std::size_t) read / sizeof (std::uint64_t) && found < 24; ++i)
        {
            Dl_info info {};
            if (words[i] < 0x10000 || ::dladdr (reinterpret_cast<void*> (words[i]), &info) == 0 || info.dli_fname == nullptr)
                continue;
            std::string module = info.dli_fname;
            if (module.find ("libc.so") != std::string::npos || module.find ("libstdc++") != std::string::npos)
                continue;
            text << " " << module.substr (module.find_last_of ('/') + 1) << "+0x" << std::hex << (words[i] - (std::uint64_t) info.dli_fbase) << std::dec;
            ++found;
        }
        return text.str();
    }
} // namespace

ThreadWaits::ThreadWaits (pid_t id)
    : threadId (id),
      sampler ([this]
               { sample(); })
{
}

ThreadWaits::~ThreadWaits()
{
    stopping = true;
    sampler.join();
}

pid_t ThreadWaits::currentThreadId()
{
    return (pid_t) ::syscall (SYS_gettid);
}

void ThreadWaits::restart()
{
    const std::lock_guard<std::mutex> guard (lock);
    waitMs.clear();
    heldElsewhereMs.clear();
    lockStacks.clear();
    inFileSystemMs = 0.0;
    onDiskMs = 0.0;
    onLockWhileHeldMs = 0.0;
}

double ThreadWaits::fileSystemMs() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return inFileSystemMs;
}

double ThreadWaits::heldByDiskMs() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return onDiskMs;
}

double ThreadWaits::lockWhileFileSystemMs() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return onLockWhileHeldMs;
}

std::string ThreadWaits::describe() const
{
    const std::lock_guard<std::mutex> guard (lock);
    std::vector<std::pair<double, std::string>> waits;
    for (const auto& [key, ms] : waitMs)
        waits.emplace_back (ms, key);
    std::sort (waits.rbegin(), waits.rend());
    std::ostringstream text;
    for (const auto& [ms, key] : waits)
        if (ms >= 1.0)
            text << juce::roundToInt (ms) << " ms in " << key << "; ";
    text << juce::roundToInt (onDiskMs) << " ms held by the disk; ";
    for (const auto& stack : lockStacks)
        text << "on a lock 300 ms in:" << stack << "; ";
    if (!heldElsewhereMs.empty())
    {
        text << "while on a lock, held in the file system:";
        for (const auto& [name, ms] : heldElsewhereMs)
            text << " " << name << " " << juce::roundToInt (ms) << " ms";
    }
    return text.str();
}

void ThreadWaits::sample()
{
    const auto self = "/proc/self/task/" + std::to_string (threadId);
    auto last = juce::Time::getMillisecondCounterHiRes();
    double onLockForMs = 0.0;
    const auto samplerId = std::to_string (currentThreadId());
    while (!stopping)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (sampleEveryMs));
        const auto now = juce::Time::getMillisecondCounterHiRes();
        const auto ms = now - last;
        last = now;
        const auto state = stateOf (self);
        if (state != 'S' && state != 'D')
            continue;
        const auto frames = kernelFrames (self);
        const auto onLock = onFutex (frames);
        onLockForMs = onLock ? onLockForMs + ms : 0.0;
        std::string stack;
        if (onLockForMs > 300.0 && onLockForMs - ms <= 300.0)
            stack = userStack (self);
        std::vector<std::string> held;
        auto isOwnerHeld = false;
        auto isAnotherRunning = false;
        const auto owner = onLock ? ownerOfFutex (self) : 0;
        if (onLock)
            if (auto* tasks = ::opendir ("/proc/self/task"))
            {
                while (auto* entry = ::readdir (tasks))
                {
                    const std::string name = entry->d_name;
                    if (name == "." || name == ".." || name == std::to_string (threadId))
                        continue;
                    const auto task = "/proc/self/task/" + name;
                    if (name != samplerId && stateOf (task) == 'R')
                        isAnotherRunning = true;
                    if (inFileSystem (kernelFrames (task)))
                    {
                        isOwnerHeld = isOwnerHeld || std::to_string (owner) == name;
                        auto comm = readFile (task + "/comm");
                        comm.erase (comm.find_last_not_of ('\n') + 1);
                        held.push_back (comm + "(" + name + ")");
                    }
                }
                ::closedir (tasks);
            }

        const std::lock_guard<std::mutex> guard (lock);
        waitMs[keyOf (frames)] += ms;
        if (inFileSystem (frames))
            inFileSystemMs += ms;
        // Held by the disk: in it, on a lock whose holder is in it, or on a lock or condition
        // while another thread is in it and no thread of the process is running or queued (one
        // that runs would be the one waited for, on a loaded machine's CPU).
        if (inFileSystem (frames) || isOwnerHeld || (!held.empty() && !isAnotherRunning))
            onDiskMs += ms;
        if (!held.empty())
            onLockWhileHeldMs += ms;
        for (const auto& name : held)
            heldElsewhereMs[name] += ms;
        if (!stack.empty())
            lockStacks.push_back (stack);
    }
}
} // namespace sonaplex::host
