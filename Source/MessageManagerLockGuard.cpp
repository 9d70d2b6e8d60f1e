// Linked into the plug-in's VST3 and LV2 modules only, with the linker's --wrap for the constructor
// and destructor of JUCE's MessageManagerLock and for MessageManager::setCurrentThreadAsMessageThread.
//
// JUCE's lock hands the message thread to a waiting thread by setting a flag and then signalling
// an event that lives in the lock: the waiting thread may see the flag, do its work and destroy the
// lock (a stack object) while the message thread is still inside the signal, which then locks and
// wakes a mutex and a condition variable that are gone. JUCE's VST3 wrapper takes such a lock on the
// host's thread for each of three pointers a component lets go, so a host freeing components beside
// its UI thread meets it. Here a thread's outermost lock is taken through a JUCE lock object that is
// never destroyed, only reused: a late signal then wakes nobody or sets an event whose next waiter
// checks its flag again. The lock the caller asked for is made while this thread already holds the
// message manager, which JUCE grants at once without a message of its own.
//
// JUCE's LV2 wrapper makes whichever host thread calls a user interface the message thread, at
// every idle call, and JUCE reads that id unguarded on other threads: here the id is written only
// when it changes.
#include <juce_events/juce_events.h>

#include <vesk_core/messaging/MessageThreadHold.h>

#include <mutex>
#include <utility>
#include <vector>

extern "C" void __real__ZN4juce18MessageManagerLockC1EPNS_6ThreadE (juce::MessageManagerLock* self, juce::Thread* threadToCheck);
extern "C" void __real__ZN4juce18MessageManagerLockD1Ev (juce::MessageManagerLock* self);
extern "C" void __real__ZN4juce14MessageManager31setCurrentThreadAsMessageThreadEv (juce::MessageManager* self);

namespace
{
[[maybe_unused]] const bool countsItsLocks = []
{
    vesk::MessageThreadHold::noteLocksAreCounted();
    return true;
}();

// Locks no thread holds, for reuse. Never destroyed, as the locks themselves: a host that calls
// exit() may still have a thread in here, and a message thread may still be signalling one.
std::mutex& spareLocksLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

std::vector<juce::MessageManager::Lock*>& spareLocks()
{
    static auto* locks = new std::vector<juce::MessageManager::Lock*>();
    return *locks;
}

juce::MessageManager::Lock* takeSpareLock()
{
    const std::lock_guard<std::mutex> guard (spareLocksLock());
    auto& spares = spareLocks();
    if (spares.empty())
        return new juce::MessageManager::Lock();
    auto* const lock = spares.back();
    spares.pop_back();
    return lock;
}

void giveBack (juce::MessageManager::Lock* lock)
{
    const std::lock_guard<std::mutex> guard (spareLocksLock());
    spareLocks().push_back (lock);
}

// This thread's outermost lock: the caller's object and, if taken here, the reused lock behind it.
// Plain pointers, so that a host's thread that ends leaves nothing for the module to run.
thread_local const juce::MessageManagerLock* outermost = nullptr;
thread_local juce::MessageManager::Lock* reused = nullptr;
} // namespace

extern "C" void __wrap__ZN4juce18MessageManagerLockC1EPNS_6ThreadE (juce::MessageManagerLock* self, juce::Thread* threadToCheck)
{
    auto* const messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // Granted at once, with no message: the message thread's own locks and this thread's inner ones.
    if (outermost != nullptr || messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        __real__ZN4juce18MessageManagerLockC1EPNS_6ThreadE (self, threadToCheck);
        return;
    }

    // A lock that gives up when its thread is asked to stop is JUCE's own; none of the module's
    // callers asks for one.
    if (threadToCheck != nullptr)
    {
        __real__ZN4juce18MessageManagerLockC1EPNS_6ThreadE (self, threadToCheck);
        if (self->lockWasGained())
        {
            outermost = self;
            vesk::MessageThreadHold::noteLockTaken();
        }
        return;
    }

    auto* const lock = takeSpareLock();
    if (!lock->tryEnter())
    {
        // The message manager takes no more messages: the caller's lock fails as JUCE's would.
        giveBack (lock);
        __real__ZN4juce18MessageManagerLockC1EPNS_6ThreadE (self, nullptr);
        return;
    }
    outermost = self;
    reused = lock;
    vesk::MessageThreadHold::noteLockTaken();
    __real__ZN4juce18MessageManagerLockC1EPNS_6ThreadE (self, nullptr);
}

extern "C" void __wrap__ZN4juce18MessageManagerLockD1Ev (juce::MessageManagerLock* self)
{
    __real__ZN4juce18MessageManagerLockD1Ev (self);
    if (outermost != self)
        return;

    if (auto* const lock = std::exchange (reused, nullptr))
    {
        lock->exit();
        giveBack (lock);
    }
    outermost = nullptr;
    vesk::MessageThreadHold::noteLockLetGo();
}

extern "C" void __wrap__ZN4juce14MessageManager31setCurrentThreadAsMessageThreadEv (juce::MessageManager* self)
{
    if (!self->isThisTheMessageThread())
        __real__ZN4juce14MessageManager31setCurrentThreadAsMessageThreadEv (self);
}
