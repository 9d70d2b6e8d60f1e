#include "Opener.h"

#include "ChildProcessPermit.h"
#include "DiskLook.h"

#include "QuitSignals.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace sonaplex::platform
{
namespace
{
    // Children stay here until they are seen to finish. While any runs, a thread of ours asks
    // each now and then, which reaps the finished ones: a program that ends leaves no zombie
    // behind, and the message thread never waits on one. JUCE gives no process id to wait on
    // or watch, and SIGCHLD belongs to the host.
    struct Launches
    {
        std::mutex lock;
        std::condition_variable wake;
        std::condition_variable allEnded; // the reaper found none running
        std::vector<std::unique_ptr<juce::ChildProcess>> running;
        std::thread reaper;
        bool isReaping = false;
        bool isStopping = false;

        static constexpr auto reapInterval = std::chrono::milliseconds (100);

        ~Launches()
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                isStopping = true;
            }
            wake.notify_all();
            if (reaper.joinable())
                reaper.join();
        }

        // Called with the lock held.
        void reap()
        {
            running.erase (std::remove_if (running.begin(), running.end(), [] (auto& p)
                                           { return !p->isRunning(); }),
                           running.end());
        }

        // Called with the lock held, after a launch.
        void keepReaping()
        {
            if (isReaping || isStopping)
                return;

            // The thread before has returned: it cleared isReaping as its last step under the lock.
            if (reaper.joinable())
                reaper.join();

            // The quit signals are for the threads that watch for them, not for this one, which
            // would take them while it sleeps: it starts with them blocked.
            sigset_t quitSignals, previous;
            sigemptyset (&quitSignals);
            for (const auto s : QuitSignals::handledSignals)
                sigaddset (&quitSignals, s);
            pthread_sigmask (SIG_BLOCK, &quitSignals, &previous);

            isReaping = true;
            reaper = std::thread ([this]
                                  { reapWhileAnyRuns(); });

            pthread_sigmask (SIG_SETMASK, &previous, nullptr);
        }

        void reapWhileAnyRuns()
        {
            std::unique_lock<std::mutex> guard (lock);
            for (;;)
            {
                reap();
                if (running.empty() || isStopping)
                    break;
                wake.wait_for (guard, reapInterval, [this]
                               { return isStopping; });
            }
            isReaping = false;
            allEnded.notify_all();
        }
    };

    Launches& getLaunches()
    {
        static Launches launches;
        return launches;
    }

    bool isExecutableFile (const juce::File& file)
    {
        return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
    }

    juce::Result launch (const juce::StringArray& commandLine)
    {
        auto& launches = getLaunches();
        const std::lock_guard<std::mutex> guard (launches.lock);
        launches.reap();

        auto process = std::make_unique<juce::ChildProcess>();

        // No stream flags: the child's output goes to /dev/null, nothing waits on a pipe. The
        // user asked for it: the one start of a process the plug-in makes in its host.
        const ChildProcessPermit permit;
        if (!process->start (commandLine, 0))
            return juce::Result::fail ("Could not start " + commandLine[0]);

        launches.running.push_back (std::move (process));
        launches.keepReaping();
        return juce::Result::ok();
    }

    juce::File findProgramIn (const juce::String& name, const juce::String& path)
    {
        if (name.isEmpty() || name.containsChar ('/'))
            return {};

        for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
        {
            // Relative PATH entries would depend on the current folder.
            if (!juce::File::isAbsolutePath (folder))
                continue;

            const auto candidate = juce::File (folder).getChildFile (name);

            if (isExecutableFile (candidate))
                return candidate;
        }

        return {};
    }

    juce::String getPath()
    {
        return juce::SystemStats::getEnvironmentVariable ("PATH", {});
    }

    juce::Result openWithDesktop (const juce::String& target, const juce::String& path)
    {
        const auto opener = findProgramIn ("xdg-open", path);

        if (opener == juce::File())
            return juce::Result::fail ("xdg-open was not found on PATH");

        return launch ({opener.getFullPathName(), target});
    }

    juce::Result openFolderWith (const juce::File& folder, const juce::String& path)
    {
        if (!folder.isDirectory())
            return juce::Result::fail ("The folder does not exist: " + folder.getFullPathName());

        return openWithDesktop (folder.getFullPathName(), path);
    }

    juce::Result revealFileWith (const juce::File& file, const juce::String& path)
    {
        if (!file.exists())
            return juce::Result::fail ("Nothing to show at " + file.getFullPathName());

        return openFolderWith (file.getParentDirectory(), path);
    }

    // Whitespace or control characters make no valid address; none is a file.
    bool isWebAddress (const juce::String& trimmed)
    {
        const auto isWeb = trimmed.startsWithIgnoreCase ("https://") || trimmed.startsWithIgnoreCase ("http://");
        return isWeb && !trimmed.containsAnyOf (" \t\r\n") && trimmed.length() > 8;
    }

    // The request and its PATH are taken as asked; the answer is queued only for an outcome.
    void postRequest (std::function<juce::Result (const juce::String& path)> request, Outcome outcome)
    {
        DiskLook::post ([request = std::move (request), outcome = std::move (outcome), path = getPath()]() -> DiskLook::Answer
                        {
                            const auto result = request (path);
                            if (outcome == nullptr)
                                return {};
                            return [outcome, result]
                            { outcome (result); }; });
    }
} // namespace

juce::File findProgramOnPath (const juce::String& name)
{
    return findProgramIn (name, getPath());
}

juce::Result openDocument (const juce::File& document)
{
    if (!document.existsAsFile())
        return juce::Result::fail ("The file does not exist: " + document.getFullPathName());

    return openWithDesktop (document.getFullPathName(), getPath());
}

juce::Result openFolder (const juce::File& folder)
{
    return openFolderWith (folder, getPath());
}

juce::Result revealFile (const juce::File& file)
{
    return revealFileWith (file, getPath());
}

juce::Result openWebPage (const juce::String& address)
{
    const auto trimmed = address.trim();

    if (!isWebAddress (trimmed))
        return juce::Result::fail ("Not a web address: " + address);

    return openWithDesktop (trimmed, getPath());
}

void openWebPageOffThread (const juce::String& address, Outcome outcome)
{
    postRequest ([address] (const juce::String& path)
                 {
                     const auto trimmed = address.trim();
                     if (!isWebAddress (trimmed))
                         return juce::Result::fail ("Not a web address: " + address);
                     return openWithDesktop (trimmed, path); },
                 std::move (outcome));
}

void revealFileOffThread (const juce::File& file, Outcome outcome)
{
    postRequest ([file] (const juce::String& path)
                 { return revealFileWith (file, path); },
                 std::move (outcome));
}

juce::Result startProgram (const juce::File& program, const juce::StringArray& arguments)
{
    if (!isExecutableFile (program))
        return juce::Result::fail ("Not an executable program: " + program.getFullPathName());

    // juce::ChildProcess drops empty arguments, which would shift the others.
    for (const auto& argument : arguments)
        if (argument.isEmpty())
            return juce::Result::fail ("An empty argument for " + program.getFileName());

    juce::StringArray commandLine (program.getFullPathName());
    commandLine.addArray (arguments);
    return launch (commandLine);
}

bool waitForLaunchesToFinish (int timeoutMs)
{
    auto& launches = getLaunches();
    std::unique_lock<std::mutex> guard (launches.lock);
    launches.reap();
    return launches.running.empty()
           || launches.allEnded.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&launches]
                                          { return launches.running.empty() || launches.isStopping; });
}

int getNumUnfinishedLaunches()
{
    auto& launches = getLaunches();
    const std::lock_guard<std::mutex> guard (launches.lock);
    launches.reap();
    return (int) launches.running.size();
}
} // namespace sonaplex::platform
