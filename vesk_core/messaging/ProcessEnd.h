#pragma once

#include <atomic>

namespace vesk
{
/** The end of the process as the plug-in's own threads see it. A host may end its process with
    exit(), or return from main, while instances are loaded: the statics of the process and of the
    plug-in's module are then destroyed while the plug-in's message thread and workers still run.
    From the moment the end begins, the message thread starts none of the plug-in's work (an Entry
    says no), and the end waits for the work under way to finish before any static that it may
    touch is destroyed.

    The end begins first of all when the main thread ends the process (exit() runs the calling
    thread's thread-local destructors before anything else, and watch() leaves one on the main
    thread), else in the handler watch() keeps for the end of the process: such handlers run in
    reverse order of registration, before the destructor of every static built before the
    registration, so each call of watch() makes its handler the newest, the one of an earlier call
    taken out as it goes (the list of handlers does not grow with the calls). watch() is called
    wherever statics the plug-in's work uses may have been built (an instance made, an editor
    opened, a graphics driver loaded); one first built after the last call goes before the end
    begins, unless the main thread ends the process. The module's own unloading begins the end
    before any static of the module is destroyed, and takes the handler out with it, so none of the
    module's code runs once it is unloaded. The state lives in the module's storage, never destroyed
    and never on the heap: nothing of it is left behind when the module goes. A main thread that
    ends alone (pthread_exit) while the process goes on would end the plug-in's work with it.

    Thread-safety: every function from any thread. */
class ProcessEnd
{
public:
    /** Has the end begin before the statics built so far are destroyed (and at the latest when the
        plug-in's module is unloaded); on the main thread, before every static. One exit handler
        however often it is called. */
    static void watch();

    /** Whether the end has begun: statics may be going. */
    static bool hasBegun() noexcept;

    /** Whether the end waits for the entries under way now (it has begun and stops nothing more
        before they finish). For tests: work that would finish only once the end waits for it. */
    static bool isWaitingForEntries() noexcept;

    /** How long the end waits, at most, for the entries under way: long enough for a frame
        drawn in software on a busy machine, so that no work goes on into what the end destroys
        unless it waits for what the ending thread holds. */
    static constexpr int entriesWaitMs = 5000;

    /** Begins the end: stops the Stoppers and waits for the disk looks in flight (see
        DiskLook::waitAtTheProcessEnd), then from then on every Entry says no; returns once
        the entries under way on other threads have finished (one on the calling thread cannot,
        and is not waited for), or after entriesWaitMs, when they wait for something the ending
        thread holds. What the handler watch() registers does. */
    static void begin();

    /** Blocks the calling thread for good: for a thread that the end found running the plug-in's
        work and that would otherwise go on into what the end destroys (an OpenGL context's
        rendering thread, which would draw on into the driver's statics). Only once the end has
        begun. */
    [[noreturn]] static void park();

    /** One piece of the plug-in's work: a timer's callback, an asynchronous update on the message
        thread, a frame on a rendering thread. Ask it before the work: false once the end has
        begun, and then the work must not touch anything. The end waits for the entries that said
        yes. */
    class Entry
    {
    public:
        Entry() noexcept;
        ~Entry();

        /** Whether the work may run. */
        explicit operator bool() const noexcept { return isAllowed; }

    private:
        bool isAllowed = false;

        Entry (const Entry&) = delete;
        Entry& operator= (const Entry&) = delete;
    };

    /** Something of the plug-in's to stop as the end begins, before entries say no: the end calls
        stopAtEnd on the thread that ends the process, while the plug-in's threads still run as
        usual. Registered for its lifetime. */
    class Stopper
    {
    public:
        Stopper();
        virtual ~Stopper();

        /** The thread that ends the process: stops what would run on into what the end destroys,
            as far as that can be done from this thread. Must not wait for a thread of the
            plug-in's that waits for this one. */
        virtual void stopAtEnd() = 0;

    protected:
        /** Takes the stopper off the end's list: once this returns, stopAtEnd is neither running
            nor called again. A derived class calls it first in its destructor, before any member
            stopAtEnd uses is gone (the base's own destructor comes too late: by then the object is
            half destroyed, and an end on another thread would call into it). Any thread; again is
            nothing. */
        void leaveTheEnd() noexcept;

    private:
        friend class ProcessEnd;
        // The registered stoppers, in the order of registration: a list through themselves, so
        // that nothing of it is on the heap.
        Stopper* previous = nullptr;
        Stopper* next = nullptr;
        bool isListed = true;

        Stopper (const Stopper&) = delete;
        Stopper& operator= (const Stopper&) = delete;
    };

    /** Work that spans calls and the time between them (an OpenGL context's rendering thread,
        from one frame to the next, whose own code between frames uses JUCE's statics), and may
        end on another thread than it began. The end waits for a hold taken as for an entry; a
        hold taken on the thread that ends the process is waited for like any other. */
    class Hold
    {
    public:
        Hold() = default;
        /** Releases. */
        ~Hold();

        /** Takes the hold unless it is held: false once the end has begun (then it is not held). */
        bool take() noexcept;

        /** Lets the end go on, if held. */
        void release() noexcept;

    private:
        std::atomic<bool> isHeld{false};

        Hold (const Hold&) = delete;
        Hold& operator= (const Hold&) = delete;
    };
};
} // namespace vesk
