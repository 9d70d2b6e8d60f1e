#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>

namespace sonaplex::platform
{
/*  The one rule for disk work off a host's threads. DiskLook is the mechanism; the settings writer
    (vesk_plugin/store/SettingsFile), the log writer (vesk_core/utils/LogWriter) and the stand-alone
    session's thread (StandaloneSession) keep a thread of their own for what a look cannot give
    (saves put off and retried under another writer's lock; a log that writes in crash paths and
    after JUCE's singletons have gone; a session whose close must not queue behind a stalled
    libraries folder's looks), and keep the same rule, with the bound below as their own:
    - Waits: a host or message thread never waits for the disk, except at an end or a close, and
      then shutdownWaitMs (one second) at most in all for work the disk holds. Only a thread seen to
      make progress (a busy machine, a long log) may be waited for longer.
    - Ends (JUCE's shutdown, the module unloading, exit()): what must be kept (a save, a log text,
      a lasting look) stays queued for the thread; what is on the disk is waited for up to
      shutdownWaitMs after it began. A thread still inside a disk call then is left there with what
      it holds: it answers nobody, finishes once the disk answers, and keeps the module loaded
      (keepThisModuleLoaded) so no code goes under it; a later end does not wait for it again. Only
      an unloading that no JUCE shutdown came before, too late to keep the module, waits for the log
      writer's thread however long. The session is a program's: its stuck thread ends with the
      process.
    - Threads: one per writer in each module and one per stand-alone session (one a program): work
      queued behind a stuck one waits for it, and no second is made. The looks take a fresh thread
      past stallMs, maxLeftBehind inside looks at most over the module's life. So instance after
      instance on a stalled disk adds none past these.
    - Files: only whole files (written beside, synced, renamed over), and named temporaries that the
      next write of the same file removes or replaces (settings: .settings.dat.XXXXXX under the
      folder's lock; the log's spools: adopted by the next process that logs). Not yet the
      session's file: JUCE's PropertiesFile writes it through a temporary of a random name, which
      a write cut short by the process's end leaves.
    - Telling: a stuck disk is told once, by what waited for it: the settings in the log ("did not
      answer within a second"), the log's own texts on standard error, the session in the close's
      notice and the log, a look through its lane's state (getLaneState). */

/**
    Looks at the disk (a folder listed, a path resolved, a start folder checked, a page or document
    launched, a preset renamed) off the message thread, which may be a host's and must never wait
    for a disk that stalls (a network mount gone, a slow disk waking). A look returns its answer,
    which the message loop then runs on the message thread; an asker that may go meanwhile has its
    answer check a safe pointer. Posting never waits: it only queues.

    The looks of this module (each plug-in module has its own) are begun one at a time, in the
    order posted, on a thread made by the first look, so a plug-in whose editor never opens starts
    none. A look that takes longer than stallMs is taken for stuck: the looks queued behind it are
    begun on a fresh thread, and the stuck one answers whenever its disk does. Looks that depend on
    each other share a lane: a look of a lane is begun only once the one posted to the lane before
    it has ended, however long that takes, so it never runs beside it or before it; the looks of
    other lanes, and looks of no lane, go on meanwhile.

    At most maxLeftBehind threads of the module are inside looks at once, counted over the
    module's whole life: threads left with a stuck look by an earlier shutdown count until their
    disk answers. Beyond, looks wait in the queue. At JUCE's shutdown (the last instance deleted,
    the program's end; never when an editor closes) looks still queued are dropped unanswered, and
    a look in flight is waited for until shutdownWaitMs after it began at most (no longer than
    shutdownWaitMs from the shutdown): one that is stuck is left behind with
    its thread, which then keeps the module loaded (keepThisModuleLoaded) so no code of it goes
    while that thread may still run it, and answers nothing; its lane stays taken until it ends.
    Lasting looks (postLasting) still queued are made after the shutdown all the same, and keep
    their lanes' order: a look posted to the lane after the shutdown begins only once they have
    ended.
*/
class DiskLook final : private juce::DeletedAtShutdown
{
public:
    /** Run on the message thread once the look is done. */
    using Answer = std::function<void()>;
    /** Run on a look thread; returns the answer (or nothing). */
    using Look = std::function<Answer()>;

    /** A line of looks that depend on each other; none is no lane. */
    enum class Lane : std::uint64_t
    {
        none = 0
    };

    /** A look busy this long is taken for stuck once a later look waits. */
    static constexpr int stallMs = 2000;
    /** How long a look in flight may have taken when JUCE's shutdown stops waiting for it. */
    static constexpr int shutdownWaitMs = 1000;
    /** Threads of the module inside looks at once, stuck ones left behind included, at most. */
    static constexpr int maxLeftBehind = 8;

    /** The process ends: waits for the looks in flight, each up to shutdownWaitMs from when it
        began, so that none still reads the statics the end is about to destroy; one stuck longer
        is left, as JUCE's shutdown leaves it. Any thread; what the end of the process calls
        before its statics go. */
    static void waitAtTheProcessEnd();

    /** Queues a look that depends on no other: begun in the order posted, but it may run beside
        a stuck one. Any thread; never waits. */
    static void post (Look look);

    /** Queues the look in the lane (none: as post (look)): begun once every look posted to the
        lane before it has ended. Any thread; never waits. */
    static void post (Lane lane, Look look);

    /** As post (lane, look), for a look that must be made even if JUCE shuts down before it has
        begun (what the user saved): the shutdown does not drop it but leaves it to a thread of its
        own, which makes it, in its lane's order, once the looks of its lane in flight have ended,
        and before the lane's looks posted after the shutdown; it keeps the module loaded, and its
        answer is then dropped. Any thread; never waits. */
    static void postLasting (Lane lane, Look look);

    /** The module's lane of that name, the same for every asker of it: the looks at one thing
        (a library's folders, a marker file), whoever posts them. Any thread. */
    static Lane getLane (const juce::String& name);

    /** What a lane holds now: its looks not yet ended, and how long the one in flight has been. */
    struct LaneState
    {
        /** Looks of the lane queued or in flight (lasting ones a shutdown left too). */
        int numWaiting = 0;
        /** How long the lane's look in flight has taken so far; -1 when none is. */
        int busyMs = -1;
    };

    /** The lane's state, for telling a user what waits on a disk that does not answer. Any
        thread; never waits for a look. */
    static LaneState getLaneState (Lane lane);

    /** Has the step run at each of JUCE's shutdowns, on its thread, once the looks in flight have
        ended or been left behind and those queued dropped: what only the looks of a lane use can
        be let go there when none of the lane's is left (getLaneState). Any thread. */
    static void atEveryShutdown (std::function<void()> step);

    /** For tests only: a step each look takes on the look thread before it runs, given the
        look's lane, which can hold it there as a stalled disk would. An empty function removes it. */
    static void setGateForTests (std::function<void (Lane)> gate);

    /** For tests: how many looks were posted so far in this module. */
    static std::uint64_t getNumPosted();

    /** For tests: whether the first numPosted looks have each been made and their answer run (or
        dropped: none, or shut down). */
    static bool haveAnswered (std::uint64_t numPosted);

    /** For tests: threads of looks that have not ended (left behind ones too). */
    static int getNumThreads();

    /** For tests: threads inside a look now, left behind ones of earlier shutdowns too. */
    static int getNumBusy();

    JUCE_DECLARE_SINGLETON (DiskLook, false)

private:
    DiskLook();
    ~DiskLook() override;

    DiskLook (const DiskLook&) = delete;
    DiskLook& operator= (const DiskLook&) = delete;
};
} // namespace sonaplex::platform
