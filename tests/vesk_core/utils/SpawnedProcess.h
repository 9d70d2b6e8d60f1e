#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <sys/types.h>

namespace vesk_test
{
/** A program the test starts (posix_spawn with an argument list, never a shell), its standard
    input and output on pipes to the test; its standard error is the test's. Ended when the object
    goes: its input is closed, and a program still running a minute later is killed by its id. */
class SpawnedProcess
{
public:
    explicit SpawnedProcess (const juce::StringArray& arguments);
    ~SpawnedProcess();

    /** False when the program could not be started. */
    bool isStarted() const noexcept { return pid > 0; }

    /** The next line it prints, without its end; none once its output ended or timeoutMs passed. */
    std::optional<juce::String> readLine (int timeoutMs);

    /** Writes a line to its input; false when it could not. */
    bool writeLine (const juce::String& line);

    /** Closes its input: a program that reads it sees its end. */
    void closeInput();

    /** True while it has not ended. */
    bool isRunning() const;

    /** Waits up to timeoutMs for its end; its wait status (as waitpid gives it), or none. */
    std::optional<int> waitForEnd (int timeoutMs);

private:
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    juce::MemoryBlock pending;
    std::optional<int> status;

    JUCE_DECLARE_NON_COPYABLE (SpawnedProcess)
};

/** A real second process (flock from util-linux) that holds an exclusive lock of file until it is
    told to let go or goes; the constructor returns once the lock is held. */
class FileLockHolder
{
public:
    explicit FileLockHolder (const juce::File& file);

    /** True once the lock is held, until letGo(). */
    bool isHolding() const noexcept { return holding; }

    /** True while the process holding it runs. */
    bool isRunning() const { return process.isRunning(); }

    /** Lets the lock go and waits for the process to end; false when it did not end in time. */
    bool letGo();

private:
    SpawnedProcess process;
    bool holding = false;
};
} // namespace vesk_test
