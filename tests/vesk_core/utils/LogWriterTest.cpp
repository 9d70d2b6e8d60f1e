// The logs' writer thread against a real second process holding a log's lock (flock), a file
// size limit standing for a full disk, a process that calls exit() while its threads log, a
// process that ends before its texts are written, and a module with a writer of its own unloaded
// while the writer's thread runs.
#include "SpawnedProcess.h"

#include <vesk_core/utils/LogSpool.h>
#include <vesk_core/utils/LogWriter.h>

#include <TestEnvironment.h>
#include <Watchdog.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <regex>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using vesk::LogSpool;
using vesk::LogWriter;
using vesk_test::FileLockHolder;
using vesk_test::SpawnedProcess;
constexpr auto waitLimitMs = sonaplex::test::waitLimitMs;

juce::String textOf (int i)
{
    // 100 bytes each.
    const auto start = "text " + juce::String (i).paddedLeft ('0', 3) + " ";
    // For i = 7 the start is "text 007 ", 9 characters, so 90 x's and the line feed make 100. The
    // padding keeps that length the same for numbers up to 999, which the tests' queue limits are
    // worked out from.
    return start + juce::String::repeatedString ("x", 99 - start.length()) + "\n";
}

// Waits until the queue counts more locked tries than triesBefore, which shows that the writer has
// reached the held file and has not merely been slow to start. A new queue is asked with 0; a
// queue that has met a lock before must be asked with the count read beforehand.
bool hasMetTheLock (LogWriter::Queue& queue, int triesBefore)
{
    return LogWriter::waitForCounts (
        queue,
        [triesBefore] (const LogWriter::Counts& c)
        { return c.lockedTries > triesBefore; },
        waitLimitMs);
}

/** Standard error goes to a file while the object lives. */
class StandardErrorCapture
{
public:
    // The old standard error is duplicated first, because dup2 closes whatever descriptor 2
    // referred to. That copy is what the destructor puts back.
    explicit StandardErrorCapture (const juce::File& file)
        : saved (::dup (STDERR_FILENO))
    {
        // After dup2, descriptor 2 refers to the file by itself, so the descriptor opened here can
        // be closed at once. The redirection holds for the whole process, including the writer's
        // thread.
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2 (fd, STDERR_FILENO);
        ::close (fd);
    }

    ~StandardErrorCapture()
    {
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);
    }

private:
    const int saved;
};

juce::File errorLogFile()
{
    // The tests delete and recreate this log, so the environment variable must point into a folder
    // that belongs to the test run. The same holds for the plain log's variable below.
    return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("Vantric/TessivPlayer/Logs/TA_ErrorLog.log");
}

juce::File plainLogFile()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {})).getChildFile ("Vantric/Sonaplex Pro/tolvane.log");
}

/** The spools of other processes than this one in the folders. */
juce::Array<juce::File> otherSpoolsIn (std::initializer_list<juce::File> folders)
{
    // The dash after the process id matters: with id 12, the mark ending in "12-" does not match a
    // spool of process 123. This process's own spools are left out because its queues belong to
    // the tests running here, not to a process that ended.
    const auto ownMark = LogSpool::namePrefix + juce::String (::getpid()) + "-";
    juce::Array<juce::File> spools;
    for (const auto& folder : folders)
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String (LogSpool::namePrefix) + "*", juce::File::findFiles))
            if (!entry.getFile().getFileName().startsWith (ownMark))
                spools.add (entry.getFile());
    return spools;
}

/** Their names, sorted. */
juce::StringArray spoolsIn (std::initializer_list<juce::File> folders)
{
    juce::StringArray names;
    for (const auto& spool : otherSpoolsIn (folders))
        names.add (spool.getFileName());
    // A directory is listed in no promised order. Sorting lets two lists taken at different times
    // be compared directly.
    names.sort (false);
    return names;
}

/** Spools a failed test leaves are swept away, so that no later test of the process appends them. */
struct SpoolsSwept
{
    // A failed ASSERT returns from the test, so the sweeping is done by a destructor, which runs
    // on that path too. The tests declare the object ahead of their lock holders and spawned
    // processes, so it is destroyed after them.
    ~SpoolsSwept()
    {
        for (const auto& spool : otherSpoolsIn ({errorLogFile().getParentDirectory(), plainLogFile().getParentDirectory()}))
            spool.deleteFile();
    }
};

/** A log's lines, without JUCE's start banners. */
juce::StringArray recordLines (const juce::File& log)
{
    juce::StringArray lines;
    for (auto line : juce::StringArray::fromLines (log.loadFileAsString()))
    {
        line = line.trimCharactersAtEnd ("\r");
        // Banner lines are known by how they start or by being exactly "log". The records the
        // tests look for start with a level, a date or the mark of a left text, so none of them is
        // dropped here.
        if (line.isNotEmpty() && !line.startsWith ("*") && line != "log" && !line.startsWith ("Log started: "))
            lines.add (line);
    }
    return lines;
}
} // namespace

TEST (LogWriterTest, AFullQueueRefusesTextsAndTheLogSaysHowManyWhereTheyWouldHaveBeen)
{
    const struct
    {
        const char* what;
        bool isTextQueuedAfter;
        bool hasNotice;
    } cases[] = {
        {"a text queued once the file is free comes after the notice", true, true},
        {"with nothing queued after, the notice ends the log", false, true},
        // The count still says it, and a wait for what was queued still ends.
        {"a log without a notice of its own", false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const sonaplex::test::ScopedTempFolder folder;
        const auto log = folder.get().getChildFile ("full.log");
        ASSERT_TRUE (log.create().wasOk());
        LogWriter::Options options;
        options.maxWaitingBytes = 1000;
        if (c.hasNotice)
            options.makeLossNotice = [] (int numRefused)
            { return "refused " + juce::String (numRefused) + "\n"; };
        auto& queue = LogWriter::addQueue (options);

        FileLockHolder holder (log);
        ASSERT_TRUE (holder.isHolding());
        ASSERT_TRUE (LogWriter::add (queue, log, textOf (0)));
        // From here on text 0 is at the lock and cannot leave the queue until the holder lets go,
        // so the counts below do not depend on how fast the writer runs.
        ASSERT_TRUE (hasMetTheLock (queue, 0));

        // Ten texts of 100 bytes fill the 1,000 that may wait.
        juce::String expected = textOf (0);
        for (int i = 1; i < 30; ++i)
        {
            const auto isTaken = LogWriter::add (queue, log, textOf (i));
            // Text 0 still counts towards the limit while it waits at the lock. With texts 1 to 9
            // it makes 10 x 100 = 1,000 bytes, so text 10 is the first refused, and 10 to 29 make
            // the 20 refusals counted below.
            EXPECT_EQ (isTaken, i < 10) << i;
            if (isTaken)
                expected << textOf (i);
        }
        auto counts = LogWriter::getCounts (queue);
        EXPECT_EQ (counts.waiting, 10);
        EXPECT_EQ (counts.refused, 20);
        EXPECT_EQ (log.getSize(), 0);

        ASSERT_TRUE (holder.letGo());
        if (c.hasNotice)
            expected << "refused 20\n";
        if (c.isTextQueuedAfter)
        {
            // Once there is room again: whether the writer or this text queues the notice, it
            // comes first.
            ASSERT_TRUE (LogWriter::waitForCounts (
                queue,
                [] (const LogWriter::Counts& counted)
                { return counted.written >= 10; },
                waitLimitMs));
            EXPECT_TRUE (LogWriter::add (queue, log, "after\n"));
            expected << "after\n";
        }
        // In the second case no later text brings the notice into the queue, so this wait must
        // cover a notice the writer queues itself. Otherwise the log would be read before its last
        // line is there.
        ASSERT_TRUE (LogWriter::waitUntilWritten (queue, waitLimitMs));
        EXPECT_EQ (log.loadFileAsString(), expected);
        counts = LogWriter::getCounts (queue);
        EXPECT_EQ (counts.waiting, 0);
        // The notice counts as a written text of its own, which gives 12, 11 and 10 for the three
        // cases. The refused count stays at 20 afterwards: telling of a loss in the log does not
        // reset it.
        EXPECT_EQ (counts.written, 10 + (c.hasNotice ? 1 : 0) + (c.isTextQueuedAfter ? 1 : 0)) << "the ten, the notice and the text after";
        EXPECT_EQ (counts.refused, 20);
    }
}

TEST (LogWriterTest, AFullQueueKeepsErrorsBeforeNotices)
{
    const struct
    {
        const char* what;
        bool areWaitingErrors; // the texts that fill the queue
        bool isNewError;       // the text that finds it full
        bool isTaken;
    } cases[] = {
        {"an error takes the oldest notice's room", false, true, true},
        {"a notice finds no room among notices", false, false, false},
        {"an error finds no room among errors", true, true, false},
        {"a notice finds no room among errors", true, false, false},
    };
    using Importance = LogWriter::Importance;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const sonaplex::test::ScopedTempFolder folder;
        const auto stuck = folder.get().getChildFile ("stuck.log");
        const auto log = folder.get().getChildFile ("full.log");
        ASSERT_TRUE (stuck.create().wasOk());
        ASSERT_TRUE (log.create().wasOk());
        LogWriter::Options options;
        options.maxWaitingBytes = 1000;
        options.makeLossNotice = [] (int numRefused)
        { return "refused " + juce::String (numRefused) + "\n"; };
        auto& queue = LogWriter::addQueue (options);

        // The texts for the locked file hold back those behind them, which are never being
        // written meanwhile: which one makes room does not depend on the writer's moment.
        FileLockHolder holder (stuck);
        ASSERT_TRUE (holder.isHolding());
        // Text 0 is queued as an error in all four cases, so an error that arrives later cannot
        // take its room. That makes text 1 the oldest notice in the case where the queue is filled
        // with notices.
        ASSERT_TRUE (LogWriter::add (queue, stuck, textOf (0), Importance::error));
        ASSERT_TRUE (hasMetTheLock (queue, 0));
        const auto filling = c.areWaitingErrors ? Importance::error : Importance::notice;
        // Nine texts of 100 bytes join text 0 and bring the queue to exactly 1,000 bytes, so the
        // next text finds no room whatever its importance.
        for (int i = 1; i < 10; ++i)
            ASSERT_TRUE (LogWriter::add (queue, log, textOf (i), filling)) << i;

        const auto last = textOf (99);
        EXPECT_EQ (LogWriter::add (queue, log, last, c.isNewError ? Importance::error : Importance::notice), c.isTaken);
        // One text is lost in every case, either the new one or the notice that made room for it,
        // and both count as refused.
        EXPECT_EQ (LogWriter::getCounts (queue).refused, 1);

        ASSERT_TRUE (holder.letGo());
        ASSERT_TRUE (LogWriter::waitUntilWritten (queue, waitLimitMs));
        EXPECT_EQ (stuck.loadFileAsString(), textOf (0));
        juce::String expected;
        // If the error was taken, text 1 gave up its room and the log starts with text 2.
        // Otherwise texts 1 to 9 are all there.
        for (int i = c.isTaken ? 2 : 1; i < 10; ++i)
            expected << textOf (i);
        // The notice comes where the refused text would have been: before the error taken, or
        // at the end.
        expected << "refused 1\n"
                 << (c.isTaken ? last : juce::String());
        EXPECT_EQ (log.loadFileAsString(), expected);
    }
}

TEST (LogWriterTest, TextsAProcessEndedWithoutWritingAreAppendedOnceByTheNextProcessThatLogs)
{
    const auto errorLog = errorLogFile();
    const auto plainLog = plainLogFile();
    const SpoolsSwept swept;
    const struct
    {
        const char* how;
        int signal; // 0: exits with status 3
    } cases[] = {
        {"kill", SIGKILL},
        {"segv", SIGSEGV},
        {"abort", SIGABRT},
        {"fault", SIGSEGV},
        {"exit", 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        for (const auto& log : {errorLog, plainLog})
        {
            log.deleteFile();
            ASSERT_TRUE (log.create().wasOk());
        }
        // The writer cannot write them before the end: its texts wait in the queues.
        FileLockHolder errorLogHolder (errorLog);
        FileLockHolder plainLogHolder (plainLog);
        ASSERT_TRUE (errorLogHolder.isHolding() && plainLogHolder.isHolding());

        SpawnedProcess probe ({LOG_PROBE_PATH, "crash", c.how});
        ASSERT_TRUE (probe.isStarted());
        // The probe says this once its texts are queued. Without waiting for it, an end that came
        // too early could not be told from texts that were lost.
        ASSERT_EQ (probe.readLine (waitLimitMs), juce::String ("queued"));
        const auto status = probe.waitForEnd (waitLimitMs);
        ASSERT_TRUE (status.has_value());
        // A wait status tells either of a signal or of an exit, and WTERMSIG and WEXITSTATUS mean
        // something only after the matching question has been answered with yes. Hence the two
        // branches.
        if (c.signal != 0)
            EXPECT_TRUE (WIFSIGNALED (*status) && WTERMSIG (*status) == c.signal) << "wait status " << *status;
        else
            EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 3) << "wait status " << *status;

        // The locks go only after the process has been waited for. Let go earlier, a writer that
        // was still running could append the texts itself, and the case would say nothing about
        // the spools.
        EXPECT_TRUE (errorLogHolder.letGo());
        EXPECT_TRUE (plainLogHolder.letGo());
        // Nothing of the process's ran at its end: the texts are only in its spools.
        EXPECT_EQ (errorLog.getSize(), 0);
        EXPECT_EQ (plainLog.getSize(), 0);
        const auto spools = spoolsIn ({errorLog.getParentDirectory(), plainLog.getParentDirectory()});
        // One spool is expected for each of the two logs, beside the log it belongs to.
        ASSERT_EQ (spools.size(), 2) << spools.joinIntoString (", ");
        // A spool's name is the prefix, the process id, a dash and a rest. Both spools come from
        // the same probe, so the first one gives the id for the marks expected in both logs.
        const auto processId = spools[0].fromFirstOccurrenceOf (LogSpool::namePrefix, false, false).upToFirstOccurrenceOf ("-", false, false);
        const auto left = "[left by process " + processId + ", which ended before writing it] ";

        SpawnedProcess next ({LOG_PROBE_PATH, "log"});
        ASSERT_TRUE (next.isStarted());
        EXPECT_EQ (next.readLine (waitLimitMs), juce::String ("written"));
        const auto nextStatus = next.waitForEnd (waitLimitMs);
        ASSERT_TRUE (nextStatus.has_value());
        EXPECT_TRUE (WIFEXITED (*nextStatus) && WEXITSTATUS (*nextStatus) == 0) << "wait status " << *nextStatus;

        // Left first, as it was queued first; then the next process's own, after its banner.
        const auto errorLines = recordLines (errorLog);
        // The banner of the next process stands between these two lines in the file; recordLines
        // takes it out so that the records can be compared as a list.
        EXPECT_EQ (errorLines, juce::StringArray (left + "ERROR - probe/crash (17) the record before the crash", "ERROR - probe/next (18) the record after"))
            << errorLines.joinIntoString ("\n");
        const auto plainLines = recordLines (plainLog);
        ASSERT_EQ (plainLines.size(), 2) << plainLines.joinIntoString ("\n");
        // A time stands between the mark and the bracket, and it is not known here. Only the start
        // and the end of the line are compared.
        EXPECT_TRUE (plainLines[0].startsWith (left) && plainLines[0].endsWith (":[probe::crash|]  ERROR: the record before the crash")) << plainLines[0];
        EXPECT_TRUE (plainLines[1].endsWith (":[probe::next|]  ERROR: the record after")) << plainLines[1];
        // Each appended once: the spools went with it, and the next process's with its end.
        EXPECT_TRUE (spoolsIn ({errorLog.getParentDirectory(), plainLog.getParentDirectory()}).isEmpty());
    }
}

TEST (LogWriterTest, ALiveProcessesSpoolIsNeverTakenAndTwoProcessesStartingAtOnceAppendALeftTextOnce)
{
    const auto errorLog = errorLogFile();
    const auto plainLog = plainLogFile();
    const auto folder = errorLog.getParentDirectory();
    const SpoolsSwept swept;
    for (const auto& log : {errorLog, plainLog})
    {
        log.deleteFile();
        ASSERT_TRUE (log.create().wasOk());
    }

    {
        SCOPED_TRACE ("a live process's texts wait in its spool while another process logs beside it");
        FileLockHolder errorLogHolder (errorLog);
        FileLockHolder plainLogHolder (plainLog);
        ASSERT_TRUE (errorLogHolder.isHolding() && plainLogHolder.isHolding());
        // This probe stays alive after queuing its texts, until it is sent a line. The locked logs
        // keep its texts in the spool meanwhile.
        SpawnedProcess holder ({LOG_PROBE_PATH, "crash", "hold"});
        ASSERT_TRUE (holder.isStarted());
        ASSERT_EQ (holder.readLine (waitLimitMs), juce::String ("queued"));
        const auto heldSpools = spoolsIn ({folder});
        ASSERT_EQ (heldSpools.size(), 1);

        // The other process's log lies in the same folder as the live process's spool. Elsewhere
        // it might never come across that spool, and leaving it alone would prove nothing.
        const auto beside = folder.getChildFile ("beside.log");
        ASSERT_TRUE (beside.create().wasOk());
        SpawnedProcess other ({LOG_PROBE_PATH, "log-to", beside.getFullPathName(), "beside\n"});
        ASSERT_TRUE (other.isStarted());
        EXPECT_EQ (other.readLine (waitLimitMs), juce::String ("written"));
        EXPECT_TRUE (other.waitForEnd (waitLimitMs).has_value());
        EXPECT_EQ (beside.loadFileAsString(), "beside\n");
        EXPECT_EQ (spoolsIn ({folder}), heldSpools) << "the live process's spool is where it was, the other's gone";

        // Once the logs are free, their own process writes them, once and unmarked.
        EXPECT_TRUE (errorLogHolder.letGo());
        EXPECT_TRUE (plainLogHolder.letGo());
        EXPECT_TRUE (holder.writeLine ("end"));
        const auto status = holder.waitForEnd (waitLimitMs);
        ASSERT_TRUE (status.has_value());
        EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << "wait status " << *status;
        EXPECT_EQ (recordLines (errorLog), juce::StringArray ("ERROR - probe/crash (17) the record before the crash"));
        // The mark is for texts appended by another process. Its absence shows that the owner
        // wrote this one, even though a second process started in the folder in between.
        EXPECT_EQ (errorLog.loadFileAsString().indexOf ("[left by"), -1);
        beside.deleteFile();
    }

    // Two processes that start logging in the folder at once, each to a log of its own, both
    // find the spool of one that was killed: one takes it.
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE ("two processes starting at once, round " + juce::String (round));
        for (const auto& log : {errorLog, plainLog})
        {
            log.deleteFile();
            ASSERT_TRUE (log.create().wasOk());
        }
        {
            // The holders live only in this block. They let go at its end, after the killed
            // process has been waited for, so the spool is free and its logs are writable when the
            // two processes start.
            FileLockHolder errorLogHolder (errorLog);
            FileLockHolder plainLogHolder (plainLog);
            ASSERT_TRUE (errorLogHolder.isHolding() && plainLogHolder.isHolding());
            SpawnedProcess killed ({LOG_PROBE_PATH, "crash", "kill"});
            ASSERT_TRUE (killed.isStarted());
            ASSERT_EQ (killed.readLine (waitLimitMs), juce::String ("queued"));
            ASSERT_TRUE (killed.waitForEnd (waitLimitMs).has_value());
        }
        const auto first = folder.getChildFile ("first.log");
        const auto second = folder.getChildFile ("second.log");
        ASSERT_TRUE (first.create().wasOk() && second.create().wasOk());
        SpawnedProcess one ({LOG_PROBE_PATH, "log-to", first.getFullPathName(), "one\n"});
        // Both are started before either one's output is read, so that their searches for left
        // spools can overlap.
        SpawnedProcess two ({LOG_PROBE_PATH, "log-to", second.getFullPathName(), "two\n"});
        ASSERT_TRUE (one.isStarted() && two.isStarted());
        EXPECT_EQ (one.readLine (waitLimitMs), juce::String ("written"));
        EXPECT_EQ (two.readLine (waitLimitMs), juce::String ("written"));
        EXPECT_TRUE (one.waitForEnd (waitLimitMs).has_value());
        EXPECT_TRUE (two.waitForEnd (waitLimitMs).has_value());

        const auto lines = recordLines (errorLog);
        // Neither process logs to the error log, so what it holds comes from the killed one's
        // spool. Two lines would mean that both took the spool, none that neither did.
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[0].startsWith ("[left by process ") && lines[0].endsWith ("ERROR - probe/crash (17) the record before the crash")) << lines[0];
        EXPECT_TRUE (spoolsIn ({folder}).isEmpty());
        first.deleteFile();
        second.deleteFile();
    }
}

TEST (LogWriterTest, ASpoolAdoptedByAProcessThatEndsBeforeWritingItStaysForTheNextAndEachTextIsAppendedOnceInOrder)
{
    const auto errorLog = errorLogFile();
    const auto plainLog = plainLogFile();
    const auto folder = errorLog.getParentDirectory();
    const SpoolsSwept swept;
    for (const auto& log : {errorLog, plainLog})
    {
        log.deleteFile();
        ASSERT_TRUE (log.create().wasOk());
    }
    // Tries the lock without waiting. flock belongs to the open file description, so a new open
    // meets a lock held through any other, and a lock won here goes again with the close. A file
    // that cannot be opened counts as not locked, so the tests count the spools before they expect
    // a free one.
    const auto isLocked = [] (const juce::File& spool)
    {
        const int fd = ::open (spool.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        const auto locked = fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0)
            ::close (fd);
        return locked;
    };
    const auto processIdOf = [] (const juce::File& spool)
    { return spool.getFileName().fromFirstOccurrenceOf (LogSpool::namePrefix, false, false).upToFirstOccurrenceOf ("-", false, false); };

    juce::Array<juce::File> spools;
    {
        FileLockHolder errorLogHolder (errorLog);
        FileLockHolder plainLogHolder (plainLog);
        ASSERT_TRUE (errorLogHolder.isHolding() && plainLogHolder.isHolding());
        SpawnedProcess first ({LOG_PROBE_PATH, "crash", "kill"});
        ASSERT_TRUE (first.isStarted());
        ASSERT_EQ (first.readLine (waitLimitMs), juce::String ("queued"));
        ASSERT_TRUE (first.waitForEnd (waitLimitMs).has_value());
        spools = otherSpoolsIn ({folder});
        ASSERT_EQ (spools.size(), 1);

        // The second adopts what the first left (it holds its lock) and meets the logs' locks.
        SpawnedProcess second ({LOG_PROBE_PATH, "crash", "hold"});
        ASSERT_TRUE (second.isStarted());
        ASSERT_EQ (second.readLine (waitLimitMs), juce::String ("queued"));
        EXPECT_TRUE (isLocked (spools[0])) << "the first's spool is adopted";
        // The second's spool is added behind the first's, so the array is in the order the texts
        // were queued. The order in which the folder lists them would not do for the comparison at
        // the end.
        for (const auto& spool : otherSpoolsIn ({folder}))
            if (!spools.contains (spool))
                spools.add (spool);
        ASSERT_EQ (spools.size(), 2);
        // The second must die while the logs are still locked. It then leaves two things
        // unwritten: its own spool and the one it adopted.
        EXPECT_TRUE (second.writeLine ("kill"));
        ASSERT_TRUE (second.waitForEnd (waitLimitMs).has_value());
        // Both stay, free, with what they hold.
        EXPECT_EQ (otherSpoolsIn ({folder}).size(), 2);
        EXPECT_FALSE (isLocked (spools[0]));
        EXPECT_FALSE (isLocked (spools[1]));
    }

    SpawnedProcess next ({LOG_PROBE_PATH, "log"});
    ASSERT_TRUE (next.isStarted());
    EXPECT_EQ (next.readLine (waitLimitMs), juce::String ("written"));
    EXPECT_TRUE (next.waitForEnd (waitLimitMs).has_value());

    const auto left = [] (const juce::String& processId)
    { return "[left by process " + processId + ", which ended before writing it] ERROR - probe/crash (17) the record before the crash"; };
    const auto lines = recordLines (errorLog);
    // The adopted text is marked with the id of the process that queued it, not of the one that
    // adopted it and died. A text appended twice or out of order would change this list.
    EXPECT_EQ (lines, juce::StringArray (left (processIdOf (spools[0])), left (processIdOf (spools[1])), "ERROR - probe/next (18) the record after"))
        << lines.joinIntoString ("\n");
    EXPECT_TRUE (spoolsIn ({folder, plainLog.getParentDirectory()}).isEmpty());
}

TEST (LogWriterTest, LoggingLeavesHowTheProcessTakesSignalsAsItWas)
{
    const SpoolsSwept swept;
    for (const auto& log : {errorLogFile(), plainLogFile()})
    {
        log.deleteFile();
        ASSERT_TRUE (log.create().wasOk());
    }
    SpawnedProcess probe ({LOG_PROBE_PATH, "signals"});
    ASSERT_TRUE (probe.isStarted());
    juce::StringArray told;
    // readLine gives an optional, so an empty line does not end the loop; only having no further
    // line does. Everything the probe reports is collected, so that a failure shows which settings
    // changed.
    while (const auto line = probe.readLine (waitLimitMs))
        told.add (*line);
    EXPECT_EQ (told, juce::StringArray ("unchanged")) << told.joinIntoString ("\n");
    const auto status = probe.waitForEnd (waitLimitMs);
    ASSERT_TRUE (status.has_value());
    EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << "wait status " << *status;
}

TEST (LogWriterTest, ALogLockedByAnotherProgramHoldsBackNoOtherLog)
{
    const sonaplex::test::ScopedTempFolder folder;
    const auto locked = folder.get().getChildFile ("locked.log");
    const auto free = folder.get().getChildFile ("free.log");
    ASSERT_TRUE (locked.create().wasOk() && free.create().wasOk());
    auto& lockedQueue = LogWriter::addQueue ({});
    auto& freeQueue = LogWriter::addQueue ({});

    FileLockHolder holder (locked);
    ASSERT_TRUE (holder.isHolding());
    ASSERT_TRUE (LogWriter::add (lockedQueue, locked, "waits\n"));
    // Without this wait the free log could be written before the writer ever meets the lock, and
    // the test would pass without showing that a locked file holds nothing back.
    ASSERT_TRUE (hasMetTheLock (lockedQueue, 0));

    ASSERT_TRUE (LogWriter::add (freeQueue, free, "goes\n"));
    ASSERT_TRUE (LogWriter::waitUntilWritten (freeQueue, waitLimitMs));
    EXPECT_EQ (free.loadFileAsString(), "goes\n");
    EXPECT_EQ (locked.getSize(), 0);
    // The holder is asked again after the free log was written, which shows that the lock was held
    // all that time.
    EXPECT_TRUE (holder.isHolding());

    ASSERT_TRUE (holder.letGo());
    ASSERT_TRUE (LogWriter::waitUntilWritten (lockedQueue, waitLimitMs));
    EXPECT_EQ (locked.loadFileAsString(), "waits\n");
}

TEST (LogWriterTest, AStopWhileAnotherProgramHoldsTheFileForEverEndsWithoutWaitingAndHandsItsTextsToStandardError)
{
    const sonaplex::test::ScopedTempFolder folder;
    const auto log = folder.get().getChildFile ("held.log");
    const auto errors = folder.get().getChildFile ("stderr.txt");
    ASSERT_TRUE (log.create().wasOk());
    auto& queue = LogWriter::addQueue ({});

    FileLockHolder holder (log);
    ASSERT_TRUE (holder.isHolding());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (LogWriter::add (queue, log, textOf (i)));
    ASSERT_TRUE (hasMetTheLock (queue, 0));

    int handedOver = 0;
    {
        // Only the stop is captured. The watchdog, declared later, is destroyed before standard
        // error is put back at the end of the block, and the file is read after both.
        const StandardErrorCapture capture (errors);
        const sonaplex::test::Watchdog watchdog ("LogWriter::stop with the log locked by another program");
        handedOver = LogWriter::stop();
    }

    EXPECT_EQ (handedOver, 3);
    EXPECT_TRUE (holder.isRunning()) << "the lock was never let go";
    EXPECT_EQ (log.getSize(), 0) << "nothing written past the lock";
    const auto told = errors.loadFileAsString();
    EXPECT_TRUE (told.contains ("3 log lines were not written to " + log.getFullPathName() + " (the file stayed locked by another program)")) << told;
    // The texts follow one another without anything between them, in the order they were queued.
    EXPECT_TRUE (told.contains (textOf (0) + textOf (1) + textOf (2))) << told;
    auto counts = LogWriter::getCounts (queue);
    EXPECT_EQ (counts.givenUp, 3);
    EXPECT_EQ (counts.waiting, 0);

    // The next text starts the thread again; it waits for the lock like any other.
    const auto triesBefore = counts.lockedTries;
    ASSERT_TRUE (LogWriter::add (queue, log, "after the stop\n"));
    ASSERT_TRUE (hasMetTheLock (queue, triesBefore));
    ASSERT_TRUE (holder.letGo());
    ASSERT_TRUE (LogWriter::waitUntilWritten (queue, waitLimitMs));
    EXPECT_EQ (log.loadFileAsString(), "after the stop\n") << "what went to standard error is not written twice";
}

TEST (LogWriterTest, AWriteThatMeetsAFullDiskLeavesNothingOfItsTextsAndWritesThemOnceThereIsRoom)
{
    const sonaplex::test::ScopedTempFolder folder;
    const auto log = folder.get().getChildFile ("limited.log");
    ASSERT_TRUE (log.create().wasOk());
    // Three texts take 900 bytes and a fourth would end at 1,200, so 100 bytes of it would still
    // fit. That half text is what must not stay in the log.
    constexpr int textBytes = 300, limitBytes = 1000;

    // Two texts fit, the third or the fourth crosses the limit part-way.
    SpawnedProcess probe ({LOG_PROBE_PATH, "full-disk", log.getFullPathName(), juce::String (limitBytes), juce::String (textBytes)});
    ASSERT_TRUE (probe.isStarted());
    ASSERT_EQ (probe.readLine (waitLimitMs), juce::String ("failed"));

    const auto text = [] (int i)
    {
        const auto start = "text " + juce::String (i) + " ";
        // For i = 0 the start has 7 characters, so 292 x's and the line feed make 300. The texts
        // must be the same as those the probe queues, since the log is compared with them byte by
        // byte.
        return start + juce::String::repeatedString ("x", textBytes - start.length() - 1) + "\n";
    };
    juce::String whole;
    juce::StringArray wholePrefixes;
    for (int i = 0; i < 5; ++i)
        wholePrefixes.add (whole << text (i));

    // The probe has reported the failed write and now waits for a line, so this is the log as the
    // failure left it.
    const auto held = log.loadFileAsString();
    EXPECT_LE (log.getSize(), limitBytes);
    EXPECT_TRUE (held == wholePrefixes[1] || held == wholePrefixes[2]) << "whole texts only, in order: " << held.length() << " bytes\n"
                                                                       << held;

    ASSERT_TRUE (probe.writeLine ("room"));
    EXPECT_EQ (probe.readLine (waitLimitMs), juce::String ("written"));
    const auto status = probe.waitForEnd (waitLimitMs);
    ASSERT_TRUE (status.has_value());
    EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << *status;
    EXPECT_EQ (log.loadFileAsString(), wholePrefixes[4]) << "each text once, none joined to a half one";
}

TEST (LogWriterTest, AProcessThatCallsExitWhileItsThreadsLogEndsCleanlyWithEveryLineWhole)
{
    const auto errorLog = errorLogFile();
    const auto plainLog = plainLogFile();
    // A record, or the notice of records the full queue refused: the threads log faster than a
    // starved writer may write.
    const std::regex errorLine (R"(^(ERROR - probe/thread\d \(\d+\) report \d+ of thread \d|INFO - vesk_core/utils/ErrorLogWriter\.cpp \(\d+\) \d+ records? w(as|ere) not logged: .*\.)$)");
    const std::regex plainLine (R"(^\d{1,2} [A-Z][a-z]{2} \d{4} \d{1,2}:\d{2}:\d{2}:\[(probe::thread\d\|\]  DEBUG: line \d+|vesk::PluginLogs::write\|\]  DEBUG: \d+ lines? w(as|ere) not written: .*\.)$)");

    // A few rounds: exit() comes at a different moment of the writer's work each time.
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        for (const auto& log : {errorLog, plainLog})
        {
            log.deleteFile();
            ASSERT_TRUE (log.create().wasOk());
        }

        SpawnedProcess probe ({LOG_PROBE_PATH, "exit"});
        ASSERT_TRUE (probe.isStarted());
        EXPECT_EQ (probe.readLine (waitLimitMs), juce::String ("exiting"));
        const auto status = probe.waitForEnd (waitLimitMs);
        ASSERT_TRUE (status.has_value());
        EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << "wait status " << *status;

        for (const auto& [log, pattern] : {std::pair{errorLog, errorLine}, std::pair{plainLog, plainLine}})
        {
            juce::StringArray lines;
            // Only the line feed splits the text, so the carriage return of a \r\n ending stays on
            // the line until it is trimmed below.
            lines.addTokens (log.loadFileAsString(), "\n", {});
            int records = 0;
            for (auto line : lines)
            {
                line = line.trimCharactersAtEnd ("\r");
                if (line.isEmpty() || line.startsWith ("*") || line == "log" || line.startsWith ("Log started: "))
                    continue;
                ++records;
                EXPECT_TRUE (std::regex_match (line.toStdString(), pattern)) << log.getFileName() << ": " << line;
            }
            // With no record at all the loop above would check nothing and pass, so an empty log
            // has to fail here.
            EXPECT_GT (records, 0) << log.getFileName();
        }
    }
    errorLog.deleteFile();
    plainLog.deleteFile();
}

TEST (LogWriterTest, AWriterHeldInsideAWriteAtTheProcesssEndIsLeftThereAndTheNextProcessAppendsWhatItHeld)
{
    const sonaplex::test::ScopedTempFolder folder;
    const auto log = folder.get().getChildFile ("held.log");
    ASSERT_TRUE (log.create().wasOk());

    // Held for good, as on a disk that never answers: the end waits a bound, not for the write.
    SpawnedProcess held ({LOG_PROBE_PATH, "exit-held", log.getFullPathName()});
    ASSERT_TRUE (held.isStarted());
    ASSERT_EQ (held.readLine (waitLimitMs), juce::String ("held"));
    const auto status = held.waitForEnd (waitLimitMs);
    ASSERT_TRUE (status.has_value()) << "the process did not end while its writer was held";
    EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << "wait status " << *status;
    EXPECT_EQ (log.getSize(), 0);
    // This process queues nothing in the folder, so any spool found here is the held process's,
    // and leaving out its own is not needed.
    const auto spools = folder.get().findChildFiles (juce::File::findFiles, false, juce::String (LogSpool::namePrefix) + "*");
    ASSERT_EQ (spools.size(), 1);
    const auto processId = spools[0].getFileName().fromFirstOccurrenceOf (LogSpool::namePrefix, false, false).upToFirstOccurrenceOf ("-", false, false);

    SpawnedProcess next ({LOG_PROBE_PATH, "log-to", log.getFullPathName(), "next\n"});
    ASSERT_TRUE (next.isStarted());
    EXPECT_EQ (next.readLine (waitLimitMs), juce::String ("written"));
    EXPECT_TRUE (next.waitForEnd (waitLimitMs).has_value());
    // The log was empty when the held process ended, so the next process wrote all of this: first
    // the left text under its mark, then its own. The left text comes first because it was queued
    // first.
    EXPECT_EQ (log.loadFileAsString(), "[left by process " + processId + ", which ended before writing it] held text\nnext\n");
    EXPECT_TRUE (folder.get().findChildFiles (juce::File::findFiles, false, juce::String (LogSpool::namePrefix) + "*").isEmpty());
}

TEST (LogWriterTest, AModuleWhoseWriterIsHeldInsideAWriteAtJucesShutdownStaysLoadedForItsThread)
{
    const sonaplex::test::ScopedTempFolder folder;
    const auto log = folder.get().getChildFile ("module.log");
    ASSERT_TRUE (log.create().wasOk());

    SpawnedProcess probe ({LOG_PROBE_PATH, "unload-held", LOG_MODULE_PATH, log.getFullPathName()});
    ASSERT_TRUE (probe.isStarted());
    // The lines are read one after another, so these three checks also fix their order: the writer
    // is held, the module is kept, and the text is written after that.
    EXPECT_EQ (probe.readLine (waitLimitMs), juce::String ("held"));
    EXPECT_EQ (probe.readLine (waitLimitMs), juce::String ("kept"));
    EXPECT_EQ (probe.readLine (waitLimitMs), juce::String ("written"));
    const auto status = probe.waitForEnd (waitLimitMs);
    ASSERT_TRUE (status.has_value());
    // A thread that went on running in unloaded code would most likely crash the probe. A normal
    // exit with status 0 is therefore part of what is tested here.
    EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << "wait status " << *status;
}

// A text queued after JUCE's shutdown meets a stalled disk: no watch comes before the unloading
// then, which must neither wait for the held thread nor take its code away.
TEST (LogWriterTest, AModuleUnloadedWhileItsWriterIsHeldOnATextQueuedAfterJucesShutdownIsKeptAndTheUnloadingDoesNotWait)
{
    const sonaplex::test::ScopedTempFolder folder;
    const auto log = folder.get().getChildFile ("module.log");
    ASSERT_TRUE (log.create().wasOk());

    SpawnedProcess probe ({LOG_PROBE_PATH, "unload-held-after-shutdown", LOG_MODULE_PATH, log.getFullPathName()});
    ASSERT_TRUE (probe.isStarted());
    EXPECT_EQ (probe.readLine (waitLimitMs), juce::String ("held"));
    // A missing line becomes an empty text, which fails the next check with a message instead of
    // reading an optional that holds nothing.
    const auto unloaded = probe.readLine (waitLimitMs).value_or ("");
    ASSERT_TRUE (unloaded.startsWith ("unloaded in ")) << unloaded;
    // The bound is the end's wait for a disk call (about a second); the probe lets a waiting
    // unloading go after 30 s.
    EXPECT_LT (unloaded.fromFirstOccurrenceOf ("in ", false, false).getIntValue(), LogWriter::endWaitMs * 5);
    EXPECT_EQ (probe.readLine (waitLimitMs), juce::String ("written"));
    const auto status = probe.waitForEnd (waitLimitMs);
    ASSERT_TRUE (status.has_value());
    EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << "wait status " << *status;
}

TEST (LogWriterTest, AModuleUnloadedWhileItsWriterRunsWaitsForItsThreadBeforeItsCodeGoes)
{
    const sonaplex::test::ScopedTempFolder folder;
    const auto log = folder.get().getChildFile ("module.log");
    ASSERT_TRUE (log.create().wasOk());

    SpawnedProcess probe ({LOG_PROBE_PATH, "unload", LOG_MODULE_PATH, log.getFullPathName()});
    ASSERT_TRUE (probe.isStarted());
    EXPECT_EQ (probe.readLine (waitLimitMs), juce::String ("unloaded"));
    const auto status = probe.waitForEnd (waitLimitMs);
    ASSERT_TRUE (status.has_value());
    EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << "wait status " << *status;
    // Waiting for the thread must not cost its text: the line is there once and whole, though the
    // module that queued it is gone.
    EXPECT_EQ (log.loadFileAsString(), "from the module\n");
}
