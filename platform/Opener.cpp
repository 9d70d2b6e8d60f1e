#include "Opener.h"

#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace sonaplex::platform
{
namespace
{
    // Children stay here until they are seen to finish: asking whether one runs reaps it, so no
    // zombie outlives the next launch.
    struct Launches
    {
        std::mutex lock;
        std::vector<std::unique_ptr<juce::ChildProcess>> running;

        void reap()
        {
            running.erase (std::remove_if (running.begin(), running.end(), [] (auto& p)
                                           { return !p->isRunning(); }),
                           running.end());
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

        // No stream flags: the child's output goes to /dev/null, nothing waits on a pipe.
        if (!process->start (commandLine, 0))
            return juce::Result::fail ("Could not start " + commandLine[0]);

        launches.running.push_back (std::move (process));
        return juce::Result::ok();
    }

    juce::Result openWithDesktop (const juce::String& target)
    {
        const auto opener = findProgramOnPath ("xdg-open");

        if (opener == juce::File())
            return juce::Result::fail ("xdg-open was not found on PATH");

        return launch ({opener.getFullPathName(), target});
    }
} // namespace

juce::File findProgramOnPath (const juce::String& name)
{
    if (name.isEmpty() || name.containsChar ('/'))
        return {};

    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});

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

juce::Result openDocument (const juce::File& document)
{
    if (!document.existsAsFile())
        return juce::Result::fail ("The file does not exist: " + document.getFullPathName());

    return openWithDesktop (document.getFullPathName());
}

juce::Result openFolder (const juce::File& folder)
{
    if (!folder.isDirectory())
        return juce::Result::fail ("The folder does not exist: " + folder.getFullPathName());

    return openWithDesktop (folder.getFullPathName());
}

juce::Result revealFile (const juce::File& file)
{
    if (!file.exists())
        return juce::Result::fail ("Nothing to show at " + file.getFullPathName());

    return openFolder (file.getParentDirectory());
}

juce::Result openWebPage (const juce::String& address)
{
    const auto trimmed = address.trim();
    const auto isWeb = trimmed.startsWithIgnoreCase ("https://") || trimmed.startsWithIgnoreCase ("http://");

    // Whitespace or control characters make no valid address.
    if (!isWeb || trimmed.containsAnyOf (" \t\r\n") || trimmed.length() <= 8)
        return juce::Result::fail ("Not a web address: " + address);

    return openWithDesktop (trimmed);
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

int getNumUnfinishedLaunches()
{
    auto& launches = getLaunches();
    const std::lock_guard<std::mutex> guard (launches.lock);
    launches.reap();
    return (int) launches.running.size();
}
} // namespace sonaplex::platform
