#include "HostValueTeller.h"

namespace vesk
{
HostValueTeller::HostValueTeller (std::function<void()> tellHost)
    : work (std::move (tellHost))
{
}

HostValueTeller::~HostValueTeller()
{
    // The work takes microseconds; the bound only keeps a stuck host listener from holding the
    // instance's teardown for ever.
    shared->pool.removeJob (&job, true, 2000);
}

void HostValueTeller::request()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!shared->pool.contains (&job))
        shared->pool.addJob (&job, false);
}

juce::ThreadPoolJob::JobStatus HostValueTeller::Job::runJob()
{
    if (teller.work != nullptr)
        teller.work();

    ++teller.runs;
    return jobHasFinished;
}
} // namespace vesk
