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
    thread), else in a handler that watch() registers for the end of the process or the module's
    unloading, whichever comes first: such handlers run in reverse order of registration, before
    the destructor of every static built before the registration, so watch() is called wherever
    statics the plug-in's work uses may have been built (an instance made, an editor opened, a
    graphics driver loaded). Each place in the code that calls it registers one handler, on its
    first call: the handlers do not grow with the instances. They belong to the module, so none
    runs once it is unloaded. The state lives on the heap and is never destroyed. A main thread that ends alone (pthread_exit) while the process goes on would
    end the plug-in's work with it.

    Thread-safety: every function from any thread. */
class ProcessEnd
{
public:
    /** Has the end begin before the statics built so far are destroyed (and at the latest when the
        plug-in's module is unloaded); on the main thread, before every static. One exit handler
        for each place that calls it, however often. */
    static void watch();

    /** Whether the end has begun: statics may be going. */
    static bool hasBegun() noexcept;

    /** Whether the end waits for the entries under way now (it has begun and stops nothing more
        before they finish). For tests: work that would finish only once the end waits for it. */
    static bool isWaitingForEntries() noexcept;

    /** Begins the end: stops the Stoppers, then from then on every Entry says no; returns once
        the entries under way on other threads have finished (one on the calling thread cannot,
        and is not waited for). What the handler watch() registers does. */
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

    private:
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
