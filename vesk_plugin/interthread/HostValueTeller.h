#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace vesk
{
/** Runs one instance's telling of values to its host on a thread of the process's own, shared by
    every instance: neither a host's audio thread nor the message thread. JUCE's VST3 and LV2
    wrappers hand what a plug-in tells from such a thread to the host with the next block, as the
    plug-in's own values, as they do from the audio thread; told on the message thread, a VST3
    host takes them as edits of its own. */
class HostValueTeller
{
public:
    /** The work to run for each request (it must not wait on the message thread). */
    explicit HostValueTeller (std::function<void()> tellHost);

    /** Drops a request not yet started and waits for one running to end. */
    ~HostValueTeller();

    /** Message thread: runs the work once on the shared thread, unless a run asked for earlier
        has not ended yet. */
    void request();

    /** The number of times the work has run to its end. */
    int getNumRuns() const noexcept { return runs.load(); }

private:
    struct Job : juce::ThreadPoolJob
    {
        explicit Job (HostValueTeller& t)
            : juce::ThreadPoolJob ("Host values")
            , teller (t)
        {
        }
        JobStatus runJob() override;
        HostValueTeller& teller;
    };

    // One thread for the process, made with the first instance and stopped with the last.
    struct SharedThread
    {
        juce::ThreadPool pool{1};
    };

    juce::SharedResourcePointer<SharedThread> shared;
    const std::function<void()> work;
    std::atomic<int> runs{0};
    Job job{*this};

    JUCE_DECLARE_NON_COPYABLE (HostValueTeller)
};
} // namespace vesk
