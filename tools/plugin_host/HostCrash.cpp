// Crash mode: a host with a crash handler of its own that dies of a real fault right after the
// plug-in has queued a record for its error log. An instance is made and handed its own state
// with the plug-in's chunk in it replaced by bytes that are no state, which the plug-in refuses
// with an error record on the calling thread; the host waits until the plug-in has kept the record
// in its spool beside the log (a test holds the log's lock, so the writer cannot write it), checks
// that the plug-in changed nothing of how the process takes signals, and faults.
//
//   sonaplex_plugin_host crash VST3|LV2 <bundle> [<plug-in URI>] --fault segv|abort|none
//                        [--handler none|chain|oneshot|ignore|exit] [--no-plugin] [--wait-before-record]
//
//   --fault segv     a write to a page that allows no access (SIGSEGV from the hardware)
//   --fault abort    abort() (SIGABRT)
//   --fault none     no fault: the instance is deleted, the module unloaded and the host returns 0
//                    (the next process that logs)
//   --handler        the host's own handler of that signal, installed before the plug-in is
//                    loaded: none (the default action), chain (prints, puts the action there was
//                    back and returns), oneshot (SA_RESETHAND: prints and returns), ignore
//                    (SIG_IGN), exit (prints and calls _exit(3)). Each handler prints "host handler".
//   --no-plugin      everything but the plug-in: how the host ends without it, to compare
//   --wait-before-record
//                    with --fault none: a first record is written into the log (its spool is then
//                    there), "crash: ready" printed and a line read before the record the host ends
//                    with: a test stalls the logs folder meanwhile
//
// The host prints "crash: process PID" first, "crash: signals as before" (or "crash: signals
// changed" and each change) once the record is kept, and "crash: ended" from the last handler of
// the process's end, after every static of the plug-in's is gone. It returns 1 with a reason when
// it could not get to its end.

#include "HostCrash.h"
#include "HostSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace sonaplex::host
{
namespace
{
    constexpr int waitLimitMs = 60000;
    const juce::String recordText ("ERROR - vesk_plugin/common/HostStateChunk (0) The plug-in state the host restored");

    void say (const char* text)
    {
        [[maybe_unused]] const auto written = ::write (STDOUT_FILENO, text, std::strlen (text));
    }

    // What a host of each kind does with the signal.
    struct sigaction previousAction;

    void chainingHandler (int signal, siginfo_t*, void*)
    {
        say ("host handler\n");
        // Handed on: a default action comes once this returns and the fault comes again.
        ::sigaction (signal, &previousAction, nullptr);
    }

    void oneShotHandler (int)
    {
        say ("host handler\n");
    }

    void exitingHandler (int)
    {
        say ("host handler\n");
        ::_exit (3);
    }

    bool installHandler (int signal, const juce::String& kind)
    {
        struct sigaction action
        {
        };
        sigemptyset (&action.sa_mask);
        if (kind == "none")
            return true;
        if (kind == "chain")
        {
            action.sa_sigaction = &chainingHandler;
            action.sa_flags = SA_SIGINFO;
        }
        else if (kind == "oneshot")
        {
            action.sa_handler = &oneShotHandler;
            action.sa_flags = SA_RESETHAND;
        }
        else if (kind == "ignore")
            action.sa_handler = SIG_IGN;
        else if (kind == "exit")
            action.sa_handler = &exitingHandler;
        else
            return false;
        return ::sigaction (signal, &action, &previousAction) == 0;
    }

    // How the process takes each signal, and this thread's mask, one line each.
    juce::StringArray describeSignals()
    {
        juce::StringArray lines;
        for (int signal = 1; signal <= SIGRTMAX; ++signal)
        {
            struct sigaction action
            {
            };
            if (::sigaction (signal, nullptr, &action) != 0)
                continue;
            const auto isInfo = (action.sa_flags & SA_SIGINFO) != 0;
            const auto handler = isInfo ? (juce::pointer_sized_int) action.sa_sigaction : (juce::pointer_sized_int) action.sa_handler;
            // The C library adds its restorer to every handler installed.
            lines.add ("signal " + juce::String (signal) + ": handler " + juce::String::toHexString (handler) + ", flags "
                       + juce::String::toHexString ((int) (action.sa_flags & ~0x04000000)));
        }
        sigset_t mask;
        ::pthread_sigmask (SIG_SETMASK, nullptr, &mask);
        juce::String blocked ("blocked:");
        for (int signal = 1; signal <= SIGRTMAX; ++signal)
            if (::sigismember (&mask, signal) == 1)
                blocked << " " << signal;
        lines.add (blocked);
        return lines;
    }

    // Hands the instance bytes that are no state of its: it refuses them with an error record.
    bool restoreNoState (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        const juce::String notAState ("this is no state of the plug-in's");
        if (!replacePluginChunk (state, juce::MemoryBlock (notAState.toRawUTF8(), notAState.getNumBytesAsUTF8())))
            return false;
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        return true;
    }

    juce::File logsFolder()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("Vantric/TessivPlayer/Logs");
    }

    // Whether a spool of this process's in the logs folder holds the record: the plug-in's log
    // writer keeps it there once it has made the spool.
    bool isRecordKept()
    {
        const auto pattern = ".sonaplex-log-spool-" + juce::String (::getpid()) + "-*";
        for (const auto& entry : juce::RangedDirectoryIterator (logsFolder(), false, pattern, juce::File::findFiles))
        {
            juce::MemoryBlock bytes;
            if (!entry.getFile().loadFileAsData (bytes))
                continue;
            // Binary: the text sits among the spool's other bytes.
            const auto* begin = static_cast<const char*> (bytes.getData());
            const auto* end = begin + bytes.getSize();
            const auto* text = recordText.toRawUTF8();
            if (std::search (begin, end, text, text + recordText.getNumBytesAsUTF8()) != end)
                return true;
        }
        return false;
    }

    void sayEnded()
    {
        say ("crash: ended\n");
    }
} // namespace

int runCrash (const juce::StringArray& args)
{
    juce::StringArray positional;
    juce::String fault, handler ("none");
    auto isWithPlugin = true, waitsBeforeRecord = false;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--fault" && i + 1 < args.size())
            fault = args[++i];
        else if (args[i] == "--handler" && i + 1 < args.size())
            handler = args[++i];
        else if (args[i] == "--no-plugin")
            isWithPlugin = false;
        else if (args[i] == "--wait-before-record")
            waitsBeforeRecord = true;
        else
            positional.add (args[i]);
    }

    const auto signal = fault == "segv" ? SIGSEGV : fault == "abort" ? SIGABRT
                                                                     : 0;
    if (!namesPlugin (positional) || (signal == 0 && fault != "none") || (waitsBeforeRecord && fault != "none"))
        return fail ("usage: sonaplex_plugin_host crash VST3|LV2 <bundle> [<LV2 URI>] --fault segv|abort|none"
                     " [--handler none|chain|oneshot|ignore|exit] [--no-plugin] [--wait-before-record]");

    // The last of the process's end, after the plug-in's statics (registered as it loads).
    std::atexit (&sayEnded);
    std::cout << "crash: process " << ::getpid() << std::endl;
    // A crash on purpose leaves no core file behind.
    const rlimit noCore{0, 0};
    ::setrlimit (RLIMIT_CORE, &noCore);
    // The page a real fault writes to: no access at all, so the write faults in the hardware.
    auto* const noAccess = static_cast<volatile int*> (::mmap (nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (noAccess == MAP_FAILED)
        return fail ("no page to fault on");
    if (signal != 0 && !installHandler (signal, handler))
        return fail ("no handler of the kind " + handler);
    const auto signalsBefore = describeSignals();

    // Kept to the end of the process, as the instance is: a crashing host deletes nothing.
    auto* hosted = new HostedPlugin();
    juce::AudioPluginInstance* plugin = nullptr;
    if (isWithPlugin)
    {
        if (const auto opened = openNamedPlugin (positional, *hosted); opened.failed())
            return fail (opened.getErrorMessage());
        juce::String error;
        plugin = load (*hosted->format, hosted->identifier, error).release();
        if (plugin == nullptr)
            return fail ("could not load the plug-in: " + error);

        if (waitsBeforeRecord)
        {
            const auto log = logsFolder().getChildFile ("TA_ErrorLog.log");
            if (!restoreNoState (*plugin))
                return fail ("the host's state of the plug-in is none of the forms JUCE's hosting keeps");
            if (!waitFor ([&log]
                          { return log.loadFileAsString().contains (recordText); },
                          waitLimitMs))
                return fail ("the first record did not reach the log");
            std::cout << "crash: ready" << std::endl;
            std::string line;
            std::getline (std::cin, line);
        }

        if (!restoreNoState (*plugin))
            return fail ("the host's state of the plug-in is none of the forms JUCE's hosting keeps");
        std::cout << "crash: record queued" << std::endl;
        // Faulted all the same: how the host ends is looked at too.
        if (signal != 0 && !waitFor (&isRecordKept, waitLimitMs))
            std::cout << "crash: no copy of the record kept beside the log" << std::endl;
    }

    const auto signalsAfter = describeSignals();
    if (signalsAfter == signalsBefore)
        std::cout << "crash: signals as before" << std::endl;
    else
        for (const auto& line : signalsAfter)
            if (!signalsBefore.contains (line))
                std::cout << "crash: signals changed: now " << line << std::endl;

    if (signal == 0)
    {
        delete plugin;
        delete hosted;
        return 0;
    }

    std::cout << "crash: faulting (" << fault << ")" << std::endl;
    if (signal == SIGSEGV)
        *noAccess = 1;
    std::abort();
}
} // namespace sonaplex::host
