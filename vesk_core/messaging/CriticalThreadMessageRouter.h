#pragma once

#include <vesk_core/messaging/CriticalThreadMessageHandler.h>
#include <vesk_core/messaging/JobFifo.h>
#include <vesk_core/messaging/VeskMessageHandler.h>

#include <map>
#include <vector>

namespace vesk
{
class MessageRouter;

/** Carries router messages to audio-thread receivers (as jobs on audioThreadJobs) and messages
    posted by the audio thread back to the router (as jobs on messageThreadJobs). */
class CriticalThreadMessageRouter : public VeskMessageHandler
{
public:
    /** A bridge between the router and the two FIFOs (none owned); no registrations. */
    CriticalThreadMessageRouter (MessageRouter& router, JobFifo& audioThreadJobs, JobFifo& messageThreadJobs);

    /** Takes itself off the router. */
    ~CriticalThreadMessageRouter() override;

    /** Message thread: registers the receiver for the id (and this bridge on the router). */
    void addHandler (int id, CriticalThreadMessageHandler& receiver);

    /** Message thread: queues one job per receiver of message.id; a full queue drops it. */
    void handleMessage (const Msg& message) override;

    /** Audio thread, noexcept: queues a job that sends a copy of the message through the router
        on the message thread; a full queue drops it. */
    void postFromAudioThread (const Msg& message) noexcept;

private:
    MessageRouter& router;
    JobFifo& audioThreadJobs;
    JobFifo& messageThreadJobs;
    std::map<int, std::vector<CriticalThreadMessageHandler*>> audioHandlers;

    JUCE_DECLARE_NON_COPYABLE (CriticalThreadMessageRouter)
};
} // namespace vesk
