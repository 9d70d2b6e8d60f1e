// A process of its own that logs through the framework's log writer, for what a test cannot do
// to itself: a file size limit, which is the whole process's, and a call of exit() while threads
// log. It talks to the test line by line on its standard input and output.
//   vesk_log_probe full-disk FILE LIMIT_BYTES TEXT_BYTES
//       writes two texts of TEXT_BYTES into FILE, which must exist, limits files to LIMIT_BYTES
//       and queues three more; prints "failed" once a write has failed, reads a line, lifts the
//       limit and prints "written" once all five are in the file.
//   vesk_log_probe exit
//       four threads report errors and write the plug-in log ($XDG_DATA_HOME) without end; once
//       lines of both are in their files it prints "exiting" and calls exit(0).
//   vesk_log_probe unload MODULE FILE
//       loads MODULE (vesk_log_module), writes a line into FILE through the module's own log
//       writer, which installs its crash handlers, unloads the module and prints "unloaded" once
//       no thread of the writer's is left and the handlers there were before are back.
//   vesk_log_probe crash SIGNAL HOW [chained]
//       reports an error and writes a line of the plug-in log ($XDG_DATA_HOME, $XDG_CONFIG_HOME),
//       whose files the test holds locked; once the writer has met the lock it prints "queued"
//       and dies of SIGNAL ("SIGSEGV", "SIGABRT"), raised or, with HOW "fault", by a bad write.
//       With "chained", a handler of its own was installed first: it prints "previous handler"
//       and ends the process with the signal's default action.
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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The same handler (the flags the C library adds as it installs one aside).
bool isSameAction (int signal, const struct sigaction& expected)
{
    struct sigaction now
    {
    };
    ::sigaction (signal, nullptr, &now);
    const auto isInfo = (now.sa_flags & SA_SIGINFO) != 0;
    return isInfo == ((expected.sa_flags & SA_SIGINFO) != 0)
           && (isInfo ? now.sa_sigaction == expected.sa_sigaction : now.sa_handler == expected.sa_handler);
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
    struct sigaction before
    {
    };
    ::sigaction (SIGSEGV, nullptr, &before);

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
    // The module's crash handler, in place while it logs.
    if (isSameAction (SIGSEGV, before))
    {
        std::cerr << "the module installed no crash handler" << std::endl;
        return 1;
    }

    if (::dlclose (module) != 0)
        return 1;
    // Unloaded, its statics gone: the thread was asked to stop and waited for, not left to run
    // into code that is no longer there.
    if (hasThreadNamed (vesk::LogWriter::threadName))
        return 1;
    // Its crash handler goes with its code: the one there was before is back.
    if (!isSameAction (SIGSEGV, before))
    {
        std::cerr << "the unloaded module's crash handler is still installed" << std::endl;
        return 1;
    }
    std::cout << "unloaded" << std::endl;
    return 0;
}

void previousHandler (int signal)
{
    constexpr char text[] = "previous handler\n";
    [[maybe_unused]] const auto written = ::write (STDOUT_FILENO, text, sizeof (text) - 1);
    ::signal (signal, SIG_DFL);
    ::raise (signal);
}

int crashAfterQueueing (const juce::String& signalName, const juce::String& how, bool isChained)
{
    const auto signal = signalName == "SIGSEGV" ? SIGSEGV : signalName == "SIGABRT" ? SIGABRT
                                                                                    : 0;
    if (signal == 0 || (how != "raise" && how != "fault"))
        return 2;
    if (isChained)
        ::signal (signal, &previousHandler);
    // A crash on purpose leaves no core file behind.
    const rlimit noCore{0, 0};
    ::setrlimit (RLIMIT_CORE, &noCore);

    auto* plainLog = vesk::PluginLogs::getInstance();
    if (!plainLog->isEnabled())
        return 1;
    vesk::reportError (2, "17", "probe/crash", "the record before the crash");
    plainLog->write ("probe::crash", " ERROR: the line before the crash");

    // Both wait in the queue: the writer found their files locked.
    const auto hasMetTheLock = [] (const vesk::LogWriter::Counts& c)
    { return c.lockedTries > 0; };
    if (!vesk::LogWriter::waitForCounts (vesk::ErrorLogWriter::getQueue(), hasMetTheLock, sonaplex::test::waitLimitMs))
        return 1;
    std::cout << "queued" << std::endl;

    if (how == "fault")
    {
        if (signal == SIGSEGV)
        {
            // A page that takes no write: the write is made and faults, with no check of the
            // undefined-behaviour sanitizer's to stop it first, as a write through null would.
            auto* const page = ::mmap (nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (page != MAP_FAILED)
                *static_cast<volatile int*> (page) = 1;
        }
        std::abort();
    }
    ::raise (signal);
    return 1;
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
    if (args[0] == "crash" && (args.size() == 3 || (args.size() == 4 && args[3] == "chained")))
        return crashAfterQueueing (args[1], args[2], args.size() == 4);
    std::cerr << "usage: vesk_log_probe full-disk FILE LIMIT_BYTES TEXT_BYTES | exit | unload MODULE FILE | crash SIGNAL raise|fault [chained]" << std::endl;
    return 2;
}
