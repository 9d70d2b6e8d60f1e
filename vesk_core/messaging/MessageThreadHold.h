#pragma once

namespace vesk::MessageThreadHold
{
/** Whether the calling thread has the message thread to itself: it is the message thread, or it
    holds the message manager's lock (JUCE's VST3 wrapper deletes processors so).

    JUCE's own answer (currentThreadHasLockedMessageManager) reads the message thread's id without
    the lock its writer takes, and JUCE's LV2 wrapper makes whichever host thread calls a user
    interface the message thread: asked from another host thread meanwhile, that answer is a data
    race. This one reads the id under JUCE's lock and, where the module keeps count of its lock's
    holders (noteLocksAreCounted), asks nothing else of JUCE. */
bool isHeldHere() noexcept;

/** For a module whose own code takes every message manager lock of its threads, before any is
    taken: from then on the module's count answers for the holders. */
void noteLocksAreCounted() noexcept;

/** The calling thread took, or let go of, the message manager's lock (outermost only). */
void noteLockTaken() noexcept;
void noteLockLetGo() noexcept;
} // namespace vesk::MessageThreadHold
