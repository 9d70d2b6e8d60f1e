#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace corpusmaker
{
/**
    Keeps Corpusmaker to one running instance per user: the first start holds a lock file and listens
    on a UNIX socket beside it; a later start finds the lock taken, hands the first its request (come
    to the front, and show a folder when it was given one) through the socket, waits for the answer
    and should then exit. A first start that cannot listen can never be reached, and one that does
    not answer (stopped, or hanging) cannot be relied on: later starts then run on their own. The
    first one's handler runs on the message thread.
*/
class SingleInstanceChannel
{
public:
    /** Handles a later start's request on the message thread: folder is empty when it only asks
        for the window. Returns the answer the later start is given (may be empty). */
    using Handler = std::function<juce::String (const juce::String& folder)>;

    /** A channel in folder (empty: $XDG_RUNTIME_DIR, else the user's config folder). */
    explicit SingleInstanceChannel (juce::File folder = {});
    ~SingleInstanceChannel();

    /**
        True when this start is to open its window: it is the only instance (it now listens and
        hands later starts to onAnotherStart), or the channel cannot work (see getProblem), also
        when a running instance cannot be reached because it could not listen. False when a running
        one was handed folderForRunningOne (empty: only come to the front), or was reached but
        could not be sent it.
    */
    bool claim (Handler onAnotherStart, const juce::String& folderForRunningOne = {});

    /** True when a running instance took the request of the last claim that returned false. */
    bool wasOtherSignalled() const noexcept { return otherSignalled; }

    /** The running instance's answer to that request; empty when it gave none in time. */
    const juce::String& getAnswer() const noexcept { return answer; }

    /** Why this start cannot be told apart from a later one (a file where the channel's folder
        must be, for example); empty when the channel works or another instance answered. */
    const juce::String& getProblem() const noexcept { return problem; }

    /** True when the last claim found another instance running that listens nowhere this start
        can reach, or that did not answer in time (see wasOtherSilent); that claim returned true
        all the same. */
    bool foundUnreachableInstance() const noexcept { return unreachable; }

    /** True when the running instance took the connection of the last claim but did not answer
        within 10 s (it is stopped, or hangs). The request was withdrawn: when that instance comes
        to it, it leaves it. */
    bool wasOtherSilent() const noexcept { return otherSilent; }

    /** The folder of the lock file and the socket. */
    static juce::File defaultFolder();

    const juce::File& getFolder() const noexcept { return folder; }

private:
    class Listener;

    enum class Reached
    {
        signalled, // it took the request and answered
        failed,    // it took the connection, but not the request
        silent,    // it took the request but gave no answer in time, or takes no connections
        nobody     // no one listens on the socket
    };
    Reached signalRunningInstance (const juce::String& folderForRunningOne);

    juce::File folder;
    int lockDescriptor = -1;
    bool otherSignalled = false;
    bool unreachable = false;
    bool otherSilent = false;
    juce::String answer;
    juce::String problem;
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE (SingleInstanceChannel)
};
} // namespace corpusmaker
