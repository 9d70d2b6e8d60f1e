// Linked into the plug-in's VST3 and LV2 modules only, with the linker's --wrap for the constructor
// and destructor of JUCE's ScopedJuceInitialiser_GUI. Each of JUCE's wrapper objects (an LV2
// instance, a VST3 component, its editor, the factory's createInstance) holds one; JUCE counts them
// in a plain int and starts or shuts down its GUI layer at the first and the last. A host may build
// or free instances on two of its threads at once, and a count lost between them shuts JUCE down
// under a live instance or starts it twice. Here they count one at a time.
//
// The objects a making builds also hold JUCE's plug-in message thread (a SharedResourcePointer of
// its own), after their initialiser and let it go before. When one thread lets the last of those go
// while another already holds an initialiser, JUCE stops its message thread with a quit message
// (MessageThread's destructor) under a message manager that lives on: the quit is never taken
// back, so no message can be posted again, and every message manager lock spins for ever. The
// modules' makings hold the message thread from the first (holdJuceMessageThread) to the last
// initialiser's end: it stops only just before JUCE shuts down, with the message manager that
// heard the quit. Only makings start it, as JUCE does: a module loaded only to describe itself
// (JUCE's LV2 description writer) runs no message thread.
//
// Threads of the plug-in can outlive the last of JUCE's objects (a worker a stalled disk holds, the
// retirement of an instance left behind) and post to the message thread when they end: a post reads
// JUCE's message manager while JUCE's shutdown on the host's thread deletes it. Every post of the
// module's own code (callAsync, triggerAsyncUpdate, wrapped here too) goes through a gate that the
// last initialiser closes, waiting for the posts under way, before JUCE shuts down; the first
// opens it again once JUCE is up. A post the closed gate refuses fails as one after JUCE's
// shutdown does. The gate never waits on the poster's side, as an audio thread may post.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include "JuceStartGuard.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

extern "C" void __real__ZN4juce25ScopedJuceInitialiser_GUIC1Ev (void* self);
extern "C" void __real__ZN4juce25ScopedJuceInitialiser_GUID1Ev (void* self);
extern "C" bool __real__ZN4juce14MessageManager9callAsyncESt8functionIFvvEE (std::function<void()> function);
extern "C" void __real__ZN4juce12AsyncUpdater18triggerAsyncUpdateEv (juce::AsyncUpdater* self);

namespace
{
// Recursive: JUCE's shutdown deletes objects that may hold an initialiser of their own. Never
// destroyed: a host that calls exit() may still have a thread in here.
std::recursive_mutex& startLock()
{
    static auto* lock = new std::recursive_mutex();
    return *lock;
}

// Under startLock. The count follows JUCE's own: the last one ends the hold.
int initialisers = 0;

// Under startLock; never destroyed, as the lock.
std::unique_ptr<juce::SharedResourcePointer<juce::MessageThread>>& heldMessageThread()
{
    static auto* held = new std::unique_ptr<juce::SharedResourcePointer<juce::MessageThread>>();
    return *held;
}

// The post gate. Sequentially consistent, both: a poster counts itself before it looks at the
// gate and the closer closes it before it looks at the count, so either the poster sees the gate
// closed or the closer sees the poster and waits for it.
std::atomic<bool> juceTakesPosts{false};
std::atomic<int> postsUnderWay{0};

class PostTurn
{
public:
    PostTurn() { postsUnderWay.fetch_add (1); }
    ~PostTurn() { postsUnderWay.fetch_sub (1); }
    bool mayPost() const { return juceTakesPosts.load(); }
};

// A post only queues a message, so the wait is short.
void closeThePostGate()
{
    juceTakesPosts.store (false);
    while (postsUnderWay.load() != 0)
        std::this_thread::yield();
}
} // namespace

// Starting or stopping JUCE's message thread here waits for that thread under startLock: it comes
// with a making that holds an initialiser, or after the last initialiser, when no JUCE object is
// left that the message thread could be building or freeing, so it never waits for this lock
// itself.
extern "C" void __wrap__ZN4juce25ScopedJuceInitialiser_GUIC1Ev (void* self)
{
    const std::lock_guard<std::recursive_mutex> one (startLock());
    __real__ZN4juce25ScopedJuceInitialiser_GUIC1Ev (self);
    ++initialisers;
    juceTakesPosts.store (true);
}

extern "C" void __wrap__ZN4juce25ScopedJuceInitialiser_GUID1Ev (void* self)
{
    const std::lock_guard<std::recursive_mutex> one (startLock());
    if (initialisers-- == 1)
    {
        heldMessageThread().reset();
        closeThePostGate();
    }
    __real__ZN4juce25ScopedJuceInitialiser_GUID1Ev (self);
}

extern "C" bool __wrap__ZN4juce14MessageManager9callAsyncESt8functionIFvvEE (std::function<void()> function)
{
    const PostTurn turn;
    return turn.mayPost() && __real__ZN4juce14MessageManager9callAsyncESt8functionIFvvEE (std::move (function));
}

extern "C" void __wrap__ZN4juce12AsyncUpdater18triggerAsyncUpdateEv (juce::AsyncUpdater* self)
{
    const PostTurn turn;
    if (turn.mayPost())
        __real__ZN4juce12AsyncUpdater18triggerAsyncUpdateEv (self);
}

namespace sonaplex
{
void holdJuceMessageThread()
{
    const std::lock_guard<std::recursive_mutex> one (startLock());
    if (initialisers > 0 && heldMessageThread() == nullptr)
        heldMessageThread() = std::make_unique<juce::SharedResourcePointer<juce::MessageThread>>();
}
} // namespace sonaplex
