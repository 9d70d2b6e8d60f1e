#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace corpusmaker
{
/**
    Keeps Corpusmaker to one running instance per user: the first start holds a lock file and listens
    on a UNIX socket beside it; a later start finds the lock taken, signals the first through the
    socket and should then exit. The first one's callback runs on the message thread.
*/
class SingleInstanceChannel
{
public:
    /** A channel in folder (empty: $XDG_RUNTIME_DIR, else the user's config folder). */
    explicit SingleInstanceChannel (juce::File folder = {});
    ~SingleInstanceChannel();

    /** True when this is the only instance (it now listens); false when a running one was signalled or could not be reached. */
    bool claim (std::function<void()> onAnotherStart);

    /** True when a running instance answered the last claim that returned false. */
    bool wasOtherSignalled() const noexcept { return otherSignalled; }

    /** The folder of the lock file and the socket. */
    static juce::File defaultFolder();

    const juce::File& getFolder() const noexcept { return folder; }

private:
    class Listener;

    bool signalRunningInstance() const;

    juce::File folder;
    int lockDescriptor = -1;
    bool otherSignalled = false;
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE (SingleInstanceChannel)
};
} // namespace corpusmaker
