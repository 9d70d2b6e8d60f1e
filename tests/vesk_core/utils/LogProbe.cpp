// A process of its own that logs through the framework's log writer, for what a test cannot do
// to itself: a file size limit, which is the whole process's, a call of exit() while threads log,
// and a death before the writer has written what was queued. It talks to the test line by line
// on its standard input and output.
//   vesk_log_probe full-disk FILE LIMIT_BYTES TEXT_BYTES
//       writes two texts of TEXT_BYTES into FILE, which must exist, limits files to LIMIT_BYTES
//       and queues three more; prints "failed" once a write has failed, reads a line, lifts the
//       limit and prints "written" once all five are in the file.
//   vesk_log_probe exit
//       four threads report errors and write the plug-in log ($XDG_DATA_HOME) without end; once
//       lines of both are in their files it prints "exiting" and calls exit(0).
//   vesk_log_probe unload MODULE FILE
//       loads MODULE (vesk_log_module), writes a line into FILE through the module's own log
//       writer, unloads the module and prints "unloaded" once no thread of the writer's is left.
//       Fails when the module changed how the process takes any signal.
//   vesk_log_probe unload-held MODULE FILE
//       loads MODULE (vesk_log_module), has its writer held inside the write of a line into FILE
//       (as on a stalled disk) and prints "held"; shuts the module's JUCE down, as its last
//       instance's deletion does, and unloads it: prints "kept" when it stayed loaded with its
//       writer's thread, lets the writer go and prints "written" once the line is in FILE.
//   vesk_log_probe unload-held-after-shutdown MODULE FILE
//       loads MODULE (vesk_log_module), which writes a line into FILE, shuts its JUCE down and
//       then has its writer held inside the write of a second line (as on a stalled disk), and
//       prints "held"; unloads it and prints "unloaded in N ms"; fails when the unloading waited
//       for the held writer (it is let go after 30 s should it wait), lets the writer go and prints
//       "written" once both lines are in FILE.
//   vesk_log_probe exit-held FILE
//       has its own writer held for good inside the write of "held text" into FILE (which must
//       exist), prints "held" and calls exit(0): the end must not wait for the held thread.
//   vesk_log_probe crash HOW
//       reports an error and writes a line of the plug-in log ($XDG_DATA_HOME, $XDG_CONFIG_HOME),
//       whose files the test holds locked; once the writer has met the lock (the texts are in its
//       spools) it prints "queued" and ends as HOW says: "kill" (SIGKILL), "segv" (SIGSEGV
//       raised), "abort" (abort()), "fault" (a write to a page that allows none), "exit"
//       (_exit(3): no handler of the end runs), or "hold" (reads a line, then returns 0, or with
//       the line "kill" dies of SIGKILL).
//   vesk_log_probe log
//       reports an error and writes a line of the plug-in log, and prints "written" once both are
//       in their files: the next process that logs.
//   vesk_log_probe log-to FILE TEXT
//       writes TEXT into FILE through a queue of its own and prints "written" once it is there.
//   vesk_log_probe signals
//       logs as "log" does and prints "unchanged" when the process takes every signal as before
//       and the thread's signal mask is as before; otherwise names what changed.
// Exits 0 when all went as described, 1 when a step did not come within the wait limit, 2 on
// wrong arguments.

#include <vesk_core/diagnostics/PluginLogs.h>
#include <vesk_core/utils/ErrorLogWriter.h>
#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_core/utils/LogWriter.h>

#include <WaitLimit.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The probe faults on purpose. A sanitizer's handler of faults would end it its own way and report
// the fault as one of ours; left to the kernel, the probe dies of the signal as a host would.
#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__ ((visibility ("default"))) const char* __tsan_default_options();
extern "C" const char* __tsan_default_options()
{
    return "handle_segv=0:handle_sigbus=0";
}
#elif defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__ ((visibility ("default"))) const char* __asan_default_options();
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:handle_sigbus=0";
}
#endif

namespace
{
juce::String probeText (int i, int bytes)
{
    const auto start = "text " + juce::String (i) + " ";
    return start + juce::String::repeatedString ("x", bytes - start.length() - 1) + "\n";
}

bool setFileSizeLimit (rlim_t bytes)
{
    rlimit limit{};
    if (::getrlimit (RLIMIT_FSIZE, &limit) != 0)
        return false;
    limit.rlim_cur = bytes == RLIM_INFINITY ? limit.rlim_max : bytes;
    return ::setrlimit (RLIMIT_FSIZE, &limit) == 0;
}

int fullDisk (const juce::File& file, rlim_t limitBytes, int textBytes)
{
    auto& queue = vesk::LogWriter::addQueue ({});
    constexpr auto limitMs = sonaplex::test::waitLimitMs;

    for (int i = 0; i < 2; ++i)
        vesk::LogWriter::add (queue, file, probeText (i, textBytes));
    if (!vesk::LogWriter::waitUntilWritten (queue, limitMs) || vesk::LogWriter::getCounts (queue).written != 2)
        return 1;

    if (!setFileSizeLimit (limitBytes))
        return 1;
    for (int i = 2; i < 5; ++i)
        vesk::LogWriter::add (queue, file, probeText (i, textBytes));
    if (!vesk::LogWriter::waitForCounts (
            queue,
            [] (const vesk::LogWriter::Counts& c)
            { return c.failedWrites > 0; },
            limitMs))
        return 1;
    std::cout << "failed" << std::endl;

    std::string line;
    if (!std::getline (std::cin, line) || !setFileSizeLimit (RLIM_INFINITY))
        return 1;
    if (!vesk::LogWriter::waitUntilWritten (queue, limitMs) || vesk::LogWriter::getCounts (queue).written != 5)
        return 1;
    std::cout << "written" << std::endl;
    return 0;
}

juce::uint32 everyCallANewWindow()
{
    static std::atomic<juce::uint32> now{0};
    return now += vesk::ErrorLogWriter::windowMs;
}

int exitWhileLogging()
{
    // Every report is logged: the writer has all the work it can get when exit() comes.
    vesk::ErrorLogWriter::setClock (&everyCallANewWindow);
    auto* plainLog = vesk::PluginLogs::getInstance();
    if (!plainLog->isEnabled())
        return 1;

    for (int t = 0; t < 4; ++t)
        std::thread ([t, plainLog]
                     {
                         for (int i = 0;; ++i)
                         {
                             vesk::reportError (2, juce::String (i), "probe/thread" + juce::String (t), "report " + juce::String (i) + " of thread " + juce::String (t));
                             plainLog->write ("probe::thread" + juce::String (t), " DEBUG: line " + juce::String (i));
                         } })
            .detach();

    const auto hasWritten = [] (const vesk::LogWriter::Counts& c)
    { return c.written >= 20; };
    if (!vesk::LogWriter::waitForCounts (vesk::ErrorLogWriter::getQueue(), hasWritten, sonaplex::test::waitLimitMs))
        return 1;
    std::cout << "exiting" << std::endl;
    std::exit (0);
}
bool hasThreadNamed (const char* name)
{
    auto found = false;
    if (auto* tasks = ::opendir ("/proc/self/task"))
    {
        while (auto* entry = ::readdir (tasks))
        {
            std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
            std::string line;
            found = found || (entry->d_name[0] != '.' && std::getline (comm, line) && line == name);
        }
        ::closedir (tasks);
    }
    return found;
}

// How the process takes each signal, and the calling thread's signal mask, as text: what a guest
// in a host's process must leave as it found it.
std::string describeSignals()
{
    std::string described;
    for (int signal = 1; signal <= SIGRTMAX; ++signal)
    {
        struct sigaction action
        {
        };
        if (::sigaction (signal, nullptr, &action) != 0)
            continue;
        const auto isInfo = (action.sa_flags & SA_SIGINFO) != 0;
        const auto handler = isInfo ? reinterpret_cast<const void*> (action.sa_sigaction) : reinterpret_cast<const void*> (action.sa_handler);
        // The C library adds its restorer to every handler installed.
        char line[96];
        std::snprintf (line, sizeof (line), "signal %d: handler %p, flags %#x\n", signal, handler, (unsigned) (action.sa_flags & ~0x04000000));
        described += line;
    }
    sigset_t mask;
    ::pthread_sigmask (SIG_SETMASK, nullptr, &mask);
    described += "blocked:";
    for (int signal = 1; signal <= SIGRTMAX; ++signal)
        if (::sigismember (&mask, signal) == 1)
            described += " " + std::to_string (signal);
    return described + "\n";
}

// The lines of after that differ from before, or nothing.
std::string changedLines (const std::string& before, const std::string& after)
{
    juce::StringArray was, now;
    was.addLines (before);
    now.addLines (after);
    std::string changed;
    for (const auto& line : now)
        if (!was.contains (line))
            changed += "now " + line.toStdString() + "\n";
    return changed;
}

int unloadWhileWriting (const juce::String& modulePath, const juce::String& file)
{
#if defined(__SANITIZE_ADDRESS__)
    // The module's writer and its queues live as long as the process, as they must where a host
    // ends it while its threads still log; once the module is gone nothing points at them.
    // LeakSanitizer is told so for what the module makes here, and still checks the rest.
    struct KeptForTheProcess
    {
        KeptForTheProcess() { __lsan_disable(); }
        ~KeptForTheProcess() { __lsan_enable(); }
    };
    std::optional<KeptForTheProcess> kept;
    kept.emplace();
#endif
    const auto before = describeSignals();

    auto* module = ::dlopen (modulePath.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        std::cerr << ::dlerror() << std::endl;
        return 1;
    }
    using LogThroughModule = bool (*) (const char*, const char*);
    const auto logThroughModule = reinterpret_cast<LogThroughModule> (::dlsym (module, "logThroughModule"));
    if (logThroughModule == nullptr || !logThroughModule (file.toRawUTF8(), "from the module\n"))
        return 1;
#if defined(__SANITIZE_ADDRESS__)
    kept.reset();
#endif
    // The module's writer, not this program's, which has written nothing.
    if (!hasThreadNamed (vesk::LogWriter::threadName))
        return 1;
    // A guest: the process takes every signal as it did.
    if (const auto changed = changedLines (before, describeSignals()); !changed.empty())
    {
        std::cerr << "the module changed how the process takes signals:\n"
                  << changed;
        return 1;
    }

    if (::dlclose (module) != 0)
        return 1;
    // Unloaded, its statics gone: the thread was asked to stop and waited for, not left to run
    // into code that is no longer there.
    if (hasThreadNamed (vesk::LogWriter::threadName))
        return 1;
    std::cout << "unloaded" << std::endl;
    return 0;
}
bool waitForFileText (const juce::File& file, const juce::String& text)
{
    for (auto tries = sonaplex::test::waitLimitMs / 10; tries > 0; --tries)
    {
        if (file.loadFileAsString() == text)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return false;
}

// The module whose writer a probe holds; null when it cannot be loaded.
void* openModuleToHold (const juce::String& modulePath)
{
#if defined(__SANITIZE_ADDRESS__)
    // What the module makes stays with it: it is kept loaded to the process's end.
    __lsan_disable();
#endif
    return ::dlopen (modulePath.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
}

// Whether the module is still loaded after its dlclose, kept by its held writer; said when not.
bool isStillLoaded (const juce::String& modulePath)
{
    auto* still = ::dlopen (modulePath.toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (still == nullptr)
    {
        std::cerr << "the module was unloaded under its held writer" << std::endl;
        return false;
    }
    ::dlclose (still);
    return true;
}

int unloadWhileHeld (const juce::String& modulePath, const juce::File& file)
{
    auto* module = openModuleToHold (modulePath);
    if (module == nullptr)
        return 1;
    const auto hold = reinterpret_cast<bool (*) (const char*, const char*)> (::dlsym (module, "holdTheWriterWriting"));
    const auto endGuiLayer = reinterpret_cast<void (*)()> (::dlsym (module, "endGuiLayer"));
    const auto letGo = reinterpret_cast<void (*)()> (::dlsym (module, "letTheWriterGo"));
    if (hold == nullptr || endGuiLayer == nullptr || letGo == nullptr || !hold (file.getFullPathName().toRawUTF8(), "held text\n"))
        return 1;
    std::cout << "held" << std::endl;

    endGuiLayer();
    if (::dlclose (module) != 0)
        return 1;
    if (!isStillLoaded (modulePath))
        return 1;
    if (!hasThreadNamed (vesk::LogWriter::threadName))
        return 1;
    std::cout << "kept" << std::endl;

    letGo();
    if (!waitForFileText (file, "held text\n"))
        return 1;
    std::cout << "written" << std::endl;
    return 0;
}

int unloadWhileHeldAfterShutdown (const juce::String& modulePath, const juce::File& file)
{
    auto* module = openModuleToHold (modulePath);
    if (module == nullptr)
        return 1;
    const auto hold = reinterpret_cast<bool (*) (const char*, const char*, const char*)> (::dlsym (module, "holdTheWriterAfterShutdown"));
    const auto letGo = reinterpret_cast<void (*)()> (::dlsym (module, "letTheWriterGo"));
    if (hold == nullptr || letGo == nullptr || !hold (file.getFullPathName().toRawUTF8(), "first\n", "held text\n"))
        return 1;
    std::cout << "held" << std::endl;

    // An unloading that waits for the held writer is let go after a while, while the module's
    // code is still there, rather than held for good.
    std::mutex lock;
    std::condition_variable unloaded;
    auto isUnloaded = false, wasLetGo = false;
    std::thread release ([&]
                         {
                             std::unique_lock<std::mutex> guard (lock);
                             if (!unloaded.wait_for (guard, std::chrono::seconds (30), [&] { return isUnloaded; }))
                             {
                                 wasLetGo = true;
                                 letGo();
                             } });
    const auto start = std::chrono::steady_clock::now();
    const auto closed = ::dlclose (module);
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
    {
        const std::lock_guard<std::mutex> guard (lock);
        isUnloaded = true;
    }
    unloaded.notify_all();
    release.join();
    std::cout << "unloaded in " << tookMs << " ms" << std::endl;
    if (closed != 0 || wasLetGo)
    {
        std::cerr << "the unloading waited for the held writer" << std::endl;
        return 1;
    }
    if (!isStillLoaded (modulePath))
        return 1;

    letGo();
    if (!waitForFileText (file, "first\nheld text\n"))
        return 1;
    std::cout << "written" << std::endl;
    return 0;
}

int exitWhileHeld (const juce::File& file)
{
    // Never destroyed: the held thread waits on them while the process's statics go.
    static auto* const held = new juce::WaitableEvent();
    static auto* const never = new juce::WaitableEvent();
    vesk::LogWriter::setDiskCallGateForTests ([]
                                              {
                                                  held->signal();
                                                  never->wait(); });
    auto& queue = vesk::LogWriter::addQueue ({});
    if (!vesk::LogWriter::add (queue, file, "held text\n") || !held->wait (sonaplex::test::waitLimitMs))
        return 1;
    std::cout << "held" << std::endl;
    std::exit (0);
}

void reportBoth (const char* where, const char* line, const char* message)
{
    vesk::reportError (2, line, juce::String ("probe/") + where, message);
    vesk::PluginLogs::getInstance()->write (juce::String ("probe::") + where, juce::String (" ERROR: ") + message);
}

bool areBothWritten()
{
    return vesk::ErrorLogWriter::waitUntilWritten (sonaplex::test::waitLimitMs) && vesk::PluginLogs::waitUntilWritten (sonaplex::test::waitLimitMs);
}

int crashAfterQueueing (const juce::String& how)
{
    const juce::StringArray ways{"kill", "segv", "abort", "fault", "exit", "hold"};
    if (!ways.contains (how))
        return 2;
    // A crash on purpose leaves no core file behind.
    const rlimit noCore{0, 0};
    ::setrlimit (RLIMIT_CORE, &noCore);
    // The page a real fault writes to: no access at all, so the write faults in the hardware.
    auto* const noAccess = static_cast<volatile int*> (::mmap (nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (noAccess == MAP_FAILED || !vesk::PluginLogs::getInstance()->isEnabled())
        return 1;

    reportBoth ("crash", "17", "the record before the crash");
    // Both wait in the queues: the writer found their files locked, once their spools were made.
    const auto hasMetTheLock = [] (const vesk::LogWriter::Counts& c)
    { return c.lockedTries > 0; };
    if (!vesk::LogWriter::waitForCounts (vesk::ErrorLogWriter::getQueue(), hasMetTheLock, sonaplex::test::waitLimitMs)
        || !vesk::LogWriter::waitForCounts (vesk::PluginLogs::getQueue(), hasMetTheLock, sonaplex::test::waitLimitMs))
        return 1;
    std::cout << "queued" << std::endl;

    if (how == "kill")
        ::raise (SIGKILL);
    else if (how == "segv")
        ::raise (SIGSEGV);
    else if (how == "abort")
        std::abort();
    else if (how == "fault")
        *noAccess = 1;
    else if (how == "exit")
        ::_exit (3);
    std::string line;
    std::getline (std::cin, line);
    if (how == "hold" && line == "kill")
        ::raise (SIGKILL);
    return how == "hold" ? 0 : 1;
}

int logAsTheNextProcess()
{
    if (!vesk::PluginLogs::getInstance()->isEnabled())
        return 1;
    reportBoth ("next", "18", "the record after");
    if (!areBothWritten())
        return 1;
    std::cout << "written" << std::endl;
    return 0;
}

int logTo (const juce::File& file, const juce::String& text)
{
    auto& queue = vesk::LogWriter::addQueue ({});
    if (!vesk::LogWriter::add (queue, file, text) || !vesk::LogWriter::waitUntilWritten (queue, sonaplex::test::waitLimitMs))
        return 1;
    std::cout << "written" << std::endl;
    return 0;
}

int logAndCompareSignals()
{
    const auto before = describeSignals();
    auto& queue = vesk::LogWriter::addQueue ({});
    const auto file = vesk::ErrorLogWriter::getLogFile().getSiblingFile ("other.log");
    if (!vesk::PluginLogs::getInstance()->isEnabled() || !file.create().wasOk())
        return 1;
    reportBoth ("signals", "19", "a record");
    if (!vesk::LogWriter::add (queue, file, "a text\n") || !vesk::LogWriter::waitUntilWritten (queue, sonaplex::test::waitLimitMs) || !areBothWritten())
        return 1;
    const auto changed = changedLines (before, describeSignals());
    std::cout << (changed.empty() ? std::string ("unchanged\n") : changed) << std::flush;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);
    if (args[0] == "full-disk" && args.size() == 4)
        return fullDisk (juce::File (args[1]), (rlim_t) args[2].getLargeIntValue(), args[3].getIntValue());
    if (args[0] == "exit" && args.size() == 1)
        return exitWhileLogging();
    if (args[0] == "unload" && args.size() == 3)
        return unloadWhileWriting (args[1], args[2]);
    if (args[0] == "unload-held" && args.size() == 3)
        return unloadWhileHeld (args[1], juce::File (args[2]));
    if (args[0] == "unload-held-after-shutdown" && args.size() == 3)
        return unloadWhileHeldAfterShutdown (args[1], juce::File (args[2]));
    if (args[0] == "exit-held" && args.size() == 2)
        return exitWhileHeld (juce::File (args[1]));
    if (args[0] == "crash" && args.size() == 2)
        return crashAfterQueueing (args[1]);
    if (args[0] == "log" && args.size() == 1)
        return logAsTheNextProcess();
    if (args[0] == "log-to" && args.size() == 3)
        return logTo (juce::File (args[1]), args[2]);
    if (args[0] == "signals" && args.size() == 1)
        return logAndCompareSignals();
    std::cerr << "usage: vesk_log_probe full-disk FILE LIMIT_BYTES TEXT_BYTES | exit | unload MODULE FILE"
                 " | unload-held MODULE FILE | unload-held-after-shutdown MODULE FILE | exit-held FILE | crash kill|segv|abort|fault|exit|hold | log | log-to FILE TEXT | signals"
              << std::endl;
    return 2;
}
