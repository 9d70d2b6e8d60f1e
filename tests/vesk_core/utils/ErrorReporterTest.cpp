/*
 * Follows an error report from reportError to its two ends: the queue of records shown to the
 * user, and the log file written by a separate thread. Severity decides whether a record is
 * queued, while a rate limit decides whether it is logged, so a report can reach one end and not
 * the other. Tests move the fixture's clock to open a new rate window, and wait for the writer
 * before they judge the file. The closing tests use records and queues on their own, without the
 * fixture.
 */
#include "ErrorLogFixture.h"
#include "SpawnedProcess.h"

#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/system_functions/ServiceRequestHandler.h>
#include <vesk_core/utils/ErrorLogWriter.h>
#include <vesk_core/utils/ErrorReporter.h>

#include <TestEnvironment.h>
#include <Watchdog.h>

#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using ErrorReporterTest = vesk_test::ErrorLogFixture;
constexpr auto waitLimitMs = sonaplex::test::waitLimitMs;

// Follows the message of a severity 4 report directly, in the queue and in the log alike, hence
// the blank at its start.
const juce::String supportSentence = juce::String (" Please report this to ") + vesk::kSupportEmailAddress
                                     + ". Include a screenshot of this message and a summary of what you were doing "
                                       "when it appeared.  This shouldn't happen and we need to get it fixed.";
} // namespace

TEST_F (ErrorReporterTest, SeverityDecidesTitleQueueingAndLogHeading)
{
    struct Case
    {
        int severity;
        juce::String title;
        bool isQueued;
        juce::String logLine;
    };

    const std::vector<Case> cases{
        {0, "INFO", false, "INFO - src/a.cpp (12) disk is slow"},
        {2, "ERROR", true, "ERROR - src/a.cpp (12) disk is slow"},
        {4, "SERIOUS ERROR", true, "SERIOUS - src/a.cpp (12) disk is slow" + supportSentence},
    };

    createLogFile();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.severity);
        buffer().clearRecords();
        // Moves on by a whole window, so each case is logged in a window of its own.
        advance (vesk::ErrorLogWriter::windowMs);

        EXPECT_EQ (vesk::reportError (c.severity, "12", "src/a.cpp", "disk is slow"), 0);

        // Severity 0 goes to the log alone; 2 and 4 go to both.
        ASSERT_EQ (buffer().getNumRecords(), c.isQueued ? 1 : 0);
        // The log keeps the lines of earlier cases, so the newest one is taken.
        EXPECT_EQ (readRecordLines().strings.getLast(), c.logLine);

        if (c.isQueued)
        {
            const auto record = buffer().getFirstRecord();
            EXPECT_EQ (record.title, c.title);
            EXPECT_EQ (record.severity, c.severity);
            EXPECT_EQ (record.line, "12");
            EXPECT_EQ (record.file, "src/a.cpp");
            // The record carries a pointer to its queue, which removeFromQueue needs to take it
            // out again.
            EXPECT_EQ (record.queue, &buffer());
        }
    }

    EXPECT_EQ (countBanners(), 1) << "one start of logging, however many records";
}

TEST_F (ErrorReporterTest, ALoggedLineNamesItsSourceFromTheRepositoryRootAndNoFolderOfTheBuildMachine)
{
    vesk::MessageRouter router;
    // Registers with the router when constructed, and so has to exist before the first case sends
    // its request.
    const vesk::ServiceRequestHandler handler (router);

    // Call sites that pass __FILE__: one in the framework's library, one in this test.
    const struct
    {
        const char* what;
        std::function<void()> report;
        // The line numbers are fixed text. The test's own report passes "9" and not __LINE__, so
        // edits to this file don't change the expected line.
        juce::String logLine;
    } cases[] = {
        {"the framework's service handler", [&]
         { router.sendRequest ({vesk::ServiceRequestHandler::reportErrorRequest, "Library folder missing"}, nullptr); },
         "ERROR - vesk_core/system_functions/ServiceRequestHandler.cpp (62) Library folder missing"},
        {"a test", []
         { vesk::reportError (2, "9", __FILE__, "from the test"); },
         "ERROR - tests/vesk_core/utils/ErrorReporterTest.cpp (9) from the test"},
    };

    createLogFile();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        advance (vesk::ErrorLogWriter::windowMs);
        c.report();
        const auto line = readRecordLines().strings.getLast();
        EXPECT_EQ (line, c.logLine);
        // An absolute path would show as a slash after the blank, a path relative to a build
        // folder as "../".
        EXPECT_FALSE (line.contains (" /") || line.contains ("../")) << line;
    }
}

TEST_F (ErrorReporterTest, SeriousErrorCarriesTheSupportSentence)
{
    // No log file is made here; the sentence is checked in the queued record.
    vesk::reportError (4, "7", "x.cpp", "Lost the preset.");
    const auto record = buffer().getFirstRecord();
    EXPECT_EQ (record.message, "Lost the preset." + supportSentence);
    EXPECT_TRUE (record.message.contains ("support@"));
}

TEST_F (ErrorReporterTest, PlaceholdersAreRemovedAndBlanksKept)
{
    createLogFile();
    // Each "%s" goes and the blanks around it stay, which leaves two blanks between "open" and
    // "for".
    vesk::reportError (2, "1", "f.cpp", "Could not open %s for reading%s");
    EXPECT_EQ (buffer().getFirstRecord().message, "Could not open  for reading");
    EXPECT_EQ (readRecordLines()[0], "ERROR - f.cpp (1) Could not open  for reading");

    buffer().clearRecords();
    // "%S" and "%d" stay as they are. In "%%s" the last two characters go and the first percent
    // sign remains.
    vesk::reportError (2, "1", "f.cpp", "100%S %d%%s");
    EXPECT_EQ (buffer().getFirstRecord().message, "100%S %d%") << "only the exact two characters go";
}

TEST_F (ErrorReporterTest, AtMostFiveRecordsWaitAndDismissingMakesRoom)
{
    for (int i = 0; i < 6; ++i)
        vesk::reportError (2, juce::String (i), "f.cpp", "error " + juce::String (i));

    // The sixth report, "error 5", finds the queue full and is dropped; it does not push out the
    // oldest.
    EXPECT_EQ (buffer().getNumRecords(), vesk::kMaxQueuedErrorRecords);
    EXPECT_EQ (buffer().getFirstRecord().message, "error 0");

    // Taking out "error 0" leaves 1 to 4, so "error 6" below fits in as the fifth.
    buffer().getFirstRecord().removeFromQueue();
    EXPECT_EQ (buffer().getNumRecords(), 4);
    EXPECT_EQ (buffer().getFirstRecord().message, "error 1");

    vesk::reportError (2, "6", "f.cpp", "error 6");
    EXPECT_EQ (buffer().getNumRecords(), 5);
}

TEST_F (ErrorReporterTest, RateLimitLogsSixteenPerWindow)
{
    createLogFile();

    for (int i = 0; i < 20; ++i)
    {
        vesk::reportError (0, juce::String (i), "f.cpp", "flood");
        advance (50); // 20 reports within one second
    }

    // The reports fall 0 to 950 ms after the window opened. Numbers 0 to 15 are logged, the last
    // of them at 750 ms, and the other four are dropped.
    EXPECT_EQ (readRecordLines().size(), vesk::ErrorLogWriter::maxRecordsPerWindow);
    EXPECT_EQ (countBanners(), 1);
    // The sixteenth line is report 15, so the limit keeps the first reports of a window and drops
    // the later ones.
    EXPECT_EQ (readRecordLines()[15], "INFO - f.cpp (15) flood");

    // 2,999 ms after the window opened: still dropped; at 3,000 ms a new window opens.
    setNow (1000000 + 2999);
    vesk::reportError (0, "late", "f.cpp", "flood");
    EXPECT_EQ (readRecordLines().size(), 16);

    setNow (1000000 + 3000);
    vesk::reportError (0, "new", "f.cpp", "flood");
    EXPECT_EQ (readRecordLines().size(), 17);
    EXPECT_EQ (readRecordLines()[16], "INFO - f.cpp (new) flood");
}

TEST_F (ErrorReporterTest, RateWindowSurvivesTheCounterWrappingAround)
{
    createLogFile();
    // 1,001 ms before the counter reaches zero again. Unsigned subtraction still gives the true
    // distance: from here to 1999 is 1001 + 1999 = 3000.
    setNow (0xffffffffu - 1000);
    vesk::reportError (0, "1", "f.cpp", "before wrap");

    // The first report has used one of the sixteen places, so fifteen of these are logged and five
    // dropped.
    for (int i = 0; i < 20; ++i)
        vesk::reportError (0, "2", "f.cpp", "dropped or not");

    setNow (1999); // 3,000 ms after the window opened, across the wrap
    vesk::reportError (0, "3", "f.cpp", "after wrap");

    const auto lines = readRecordLines();
    // Sixteen from the window before the wrap and one from the window after it.
    EXPECT_EQ (lines.size(), 17);
    EXPECT_EQ (lines[16], "INFO - f.cpp (3) after wrap");
}

TEST_F (ErrorReporterTest, MissingLogFileIsNeverCreated)
{
    // Takes the folder away too, to show that reporting makes neither the file nor its folder.
    vesk::ErrorLogWriter::getLogFile().getParentDirectory().deleteRecursively();
    vesk::reportError (2, "1", "f.cpp", "nobody listens");
    vesk::reportError (0, "1", "f.cpp", "nobody listens");
    // Without this wait, a file made late by the writer thread could be missed by the checks
    // below.
    ASSERT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (waitLimitMs));
    EXPECT_FALSE (vesk::ErrorLogWriter::getLogFile().exists());
    EXPECT_FALSE (vesk::ErrorLogWriter::getLogFile().getParentDirectory().exists());
    // The severity 2 report is queued although there is no log; the severity 0 report is not.
    EXPECT_EQ (buffer().getNumRecords(), 1);
}

TEST_F (ErrorReporterTest, LogPathIsAFolderThenNothingIsWritten)
{
    ASSERT_TRUE (vesk::ErrorLogWriter::getLogFile().createDirectory().wasOk());
    vesk::reportError (2, "1", "f.cpp", "into a folder");
    ASSERT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (waitLimitMs));
    EXPECT_TRUE (vesk::ErrorLogWriter::getLogFile().isDirectory());
    // The folder must stay empty as well: the record is dropped, not put into a file inside it.
    EXPECT_EQ (vesk::ErrorLogWriter::getLogFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    vesk::ErrorLogWriter::getLogFile().deleteRecursively();
}

TEST_F (ErrorReporterTest, ALogLinkedElsewhereTakesNothingAndOneLinkedInItsFolderIsWrittenThrough)
{
    const auto log = vesk::ErrorLogWriter::getLogFile();
    ASSERT_TRUE (log.getParentDirectory().createDirectory().wasOk());
    const sonaplex::test::ScopedTempFolder elsewhere;
    const auto outside = elsewhere.get().getChildFile ("errors.log");
    const auto beside = log.getSiblingFile ("errors-kept.log");
    const auto pipe = elsewhere.get().getChildFile ("pipe");

    // For each case, make prepares what the log path will lead to. A link to target is then put at
    // the log path, except where target is empty: there make has put the pipe at the log path
    // itself. written tells whether the record should arrive in target.
    const struct
    {
        const char* what;
        std::function<bool()> make;
        juce::File target;
        bool written;
    } cases[] = {
        {"a link to a file in the log's folder", [&]
         { return beside.replaceWithText ("kept\n", false, false, "\n"); },
         beside,
         true},
        // The user's file elsewhere is not the programs' to add to.
        {"a link to a file elsewhere", [&]
         { return outside.replaceWithText ("kept\n", false, false, "\n"); },
         outside,
         false},
        {"a broken link", []
         { return true; },
         outside,
         false},
        // Once its buffer were full, a pipe would hold every reporter.
        {"a link to a named pipe", [&]
         { return ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0; },
         pipe,
         false},
        {"a named pipe", [&]
         { return ::mkfifo (log.getFullPathName().toRawUTF8(), 0600) == 0; },
         {},
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ::unlink (log.getFullPathName().toRawUTF8());
        ::unlink (beside.getFullPathName().toRawUTF8());
        // Targets left by the case before go too. The broken link relies on this, as it points to
        // the same path as the case before it, which made a file there.
        for (const auto& entry : elsewhere.get().findChildFiles (juce::File::findFilesAndDirectories, false))
            ::unlink (entry.getFullPathName().toRawUTF8());
        // The clock stands still in this test, so a reset, not an advance, gives each case a new
        // window.
        vesk::ErrorLogWriter::resetWindow();
        ASSERT_TRUE (c.make());
        // The link comes after make, but symlink does not need its target to exist, which is how
        // the broken link is made.
        if (c.target != juce::File())
        {
            ASSERT_EQ (::symlink (c.target.getFullPathName().toRawUTF8(), log.getFullPathName().toRawUTF8()), 0);
        }
        // A pipe is never opened here: it would hold the test as it would a reporter.
        const auto read = [] (const juce::File& f)
        {
            struct stat info
            {
            };
            // lstat looks at the path itself and does not follow a link. A missing file or a pipe
            // gives an empty text, so before and after can be compared in each case.
            return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) ? f.loadFileAsString() : juce::String();
        };
        const auto before = read (c.target);
        // The identifier is 0 for a missing file. For the broken link it has to be 0 afterwards
        // too, which shows that no file was made at its end.
        const auto inode = c.target.getFileIdentifier();

        vesk::reportError (2, "1", "f.cpp", "through a link");
        ASSERT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (waitLimitMs));

        // The link itself must still be there, not replaced by a plain file.
        EXPECT_EQ (log.isSymbolicLink(), c.target != juce::File());
        // For the pipe at the log path, getting this far is the check: the report returned and the
        // writer finished in time.
        if (c.target == juce::File())
            continue;
        EXPECT_EQ (c.target.getFileIdentifier(), inode) << "nothing is made or replaced where a link leads";
        const auto after = read (c.target);
        if (c.written)
        {
            EXPECT_TRUE (after.startsWith ("kept\n"));
            // Looks for the record anywhere after the kept line, since a start banner may stand
            // between them.
            EXPECT_TRUE (after.contains ("ERROR - f.cpp (1) through a link")) << after;
        }
        else
        {
            EXPECT_EQ (after, before);
        }
    }
    ::unlink (log.getFullPathName().toRawUTF8());
    ::unlink (beside.getFullPathName().toRawUTF8());
}

TEST_F (ErrorReporterTest, LogLivesBelowTheCommonDataFolder)
{
    // Built from the environment of the test process, so the expected path follows wherever the
    // run points its data folder.
    const auto expected = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}))
                              .getChildFile ("Vantric/TessivPlayer/Logs/TA_ErrorLog.log");
    EXPECT_EQ (vesk::ErrorLogWriter::getLogFile(), expected);
}

TEST_F (ErrorReporterTest, BurstFromFourThreadsKeepsBothLimits)
{
    createLogFile();
    constexpr int numThreads = 4;
    // 4 x 250 = 1,000 reports compete for five places in the queue and sixteen lines in the log.
    constexpr int reportsPerThread = 250;
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([t]
                              {
            // Severities 2 and 4 take turns because both are queued, so each report presses on
            // both limits.
            for (int i = 0; i < reportsPerThread; ++i)
                vesk::reportError (i % 2 == 0 ? 2 : 4, juce::String (t), "burst.cpp", "report " + juce::String (i)); });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (buffer().getNumRecords(), vesk::kMaxQueuedErrorRecords);

    // The clock stands still, so exactly one window's worth gets through, each line whole.
    const auto lines = readRecordLines();
    EXPECT_EQ (lines.size(), vesk::ErrorLogWriter::maxRecordsPerWindow);
    EXPECT_EQ (countBanners(), 1) << "the threads share the process's one writer";

    for (const auto& line : lines)
        EXPECT_TRUE (line.startsWith ("ERROR - burst.cpp (") || line.startsWith ("SERIOUS - burst.cpp (")) << line;
}

TEST_F (ErrorReporterTest, ARecordReportedWhileAnotherProgramHoldsTheLogReturnsAtOnceAndIsWrittenOnceTheLockIsFree)
{
    const auto log = createLogFile();
    auto& queue = vesk::ErrorLogWriter::getQueue();
    // The count belongs to the process's writer and may not be zero here, so the test waits for it
    // to grow, not for a fixed value.
    const auto triesBefore = vesk::LogWriter::getCounts (queue).lockedTries;
    vesk_test::FileLockHolder holder (log);
    ASSERT_TRUE (holder.isHolding());

    // On the message thread, as the editor reports; the lock is held until the holder lets go.
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    {
        // Covers the report alone and ends with this block; the waits below may take their time.
        const sonaplex::test::Watchdog watchdog ("reportError with the log locked by another program");
        vesk::reportError (2, "5", "f.cpp", "reported while the log is locked");
    }

    // Waits until the writer has tried and met the lock. Without this, the empty file below might
    // mean no more than that the writer had not started.
    ASSERT_TRUE (vesk::LogWriter::waitForCounts (
        queue,
        [triesBefore] (const vesk::LogWriter::Counts& c)
        { return c.lockedTries > triesBefore; },
        waitLimitMs));
    EXPECT_TRUE (holder.isHolding() && holder.isRunning());
    EXPECT_EQ (log.getSize(), 0) << "nothing written past the lock";
    EXPECT_EQ (buffer().getNumRecords(), 1) << "queued for display all the same";

    // The lock has to go before readRecordLines, which waits for the writer and would otherwise
    // run into its time limit.
    ASSERT_TRUE (holder.letGo());
    // Exactly one line: the tries that met the lock leave no second copy behind.
    EXPECT_EQ (readRecordLines(), juce::StringArray ("ERROR - f.cpp (5) reported while the log is locked"));
    EXPECT_EQ (countBanners(), 1);
}

TEST_F (ErrorReporterTest, ALibraryNameHoldingLineBreaksIsOneRecordOnOneLineAndShownAsItIs)
{
    const auto log = createLogFile();
    const struct
    {
        const char* what;
        juce::String name;
        // The name as the log shows it, with each line-breaking character written out as an
        // escape. A backslash already in the name is doubled, so a typed "\n" can still be told
        // from a real line feed.
        juce::String logged;
    } cases[] = {
        {"a line feed that makes up a record", "Kick\nERROR - fake.cpp (1) made up", "Kick\\nERROR - fake.cpp (1) made up"},
        {"CR LF at the end", "Pads\r\n", "Pads\\r\\n"},
        {"a lone carriage return", "Bass\rDrums", "Bass\\rDrums"},
        {"a vertical tab and a form feed", juce::String ("A\x0b") + "B\x0c", "A\\x0bB\\x0c"},
        {"Unicode line and paragraph separators", juce::String::fromUTF8 ("L\xe2\x80\xa8P\xe2\x80\xa9\xc2\x85"), "L\\u2028P\\u2029\\x85"},
        {"a backslash and an n", "Kick\\nSnare", "Kick\\\\nSnare"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An earlier case's record has to be written before the file is emptied, or it could land
        // among this case's lines.
        ASSERT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (waitLimitMs));
        ASSERT_TRUE (log.replaceWithText (""));
        buffer().clearRecords();
        advance (vesk::ErrorLogWriter::windowMs);

        const auto message = "The library \"" + c.name + "\" could not be loaded.";
        // The name goes into both the file and the message, so the escapes are checked in both
        // parts of the line.
        vesk::reportError (2, "7", "lib/" + c.name + ".cpp", message);

        const auto lines = readRecordLines();
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("|");
        EXPECT_EQ (lines[0], "ERROR - lib/" + c.logged + ".cpp (7) The library \"" + c.logged + "\" could not be loaded.");
        // Whatever splits lines for a reader is gone from the record: only its own CR LF ends it.
        const auto text = log.loadFileAsString();
        // Skips the banner. The first case has a second "ERROR - " inside its name, but the first
        // occurrence is the record's own heading.
        const auto record = text.fromFirstOccurrenceOf ("ERROR - ", true, false);
        EXPECT_TRUE (record.endsWith ("\r\n"));
        const auto recordText = record.dropLastCharacters (2);
        // Steps through whole characters, not bytes, so 0x2028 and the range 0x7f to 0x9f are
        // compared as code points and not as parts of a UTF-8 sequence.
        for (auto p = recordText.getCharPointer(); !p.isEmpty(); ++p)
            EXPECT_FALSE (*p < 0x20 || (*p >= 0x7f && *p <= 0x9f) || *p == 0x2028 || *p == 0x2029) << (int) *p;
        EXPECT_EQ (buffer().getFirstRecord().message, message) << "the editor shows the name as it is";
    }
}

TEST_F (ErrorReporterTest, ReportTextOfErrorsAndNotices)
{
    vesk::reportError (2, "62", "dir/file.cpp", "broken");
    // An error's text puts file and line in brackets before the message. The notice below, with
    // severity 0, gives its message alone and leaves out its title.
    EXPECT_EQ (buffer().getFirstRecord().toReportText(), "ERROR [dir/file.cpp/62] broken");

    vesk::ErrorRecord notice;
    notice.message = "Saved.";
    notice.title = "NOTICE";
    notice.severity = 0;
    EXPECT_EQ (notice.toReportText(), "Saved.");
}

TEST (ErrorRecordTest, EmptyQueueGivesTheEmptyRecord)
{
    vesk::ErrorQueueBase queue;
    // An empty queue hands back a record with severity -1, so callers can test isEmpty instead of
    // the count.
    const auto record = queue.getFirstRecord();
    EXPECT_EQ (record.severity, -1);
    EXPECT_TRUE (record.isEmpty());
    EXPECT_TRUE (record.message.isEmpty() && record.title.isEmpty() && record.line.isEmpty() && record.file.isEmpty());
    EXPECT_EQ (record.queue, nullptr);
    EXPECT_EQ (record, vesk::ErrorRecord::getEmptyRecord());
    EXPECT_EQ (record.getSeverityName(), "INVALID");
}

TEST (ErrorRecordTest, SeverityNames)
{
    // These names head the log lines. The display title differs for 4: "SERIOUS ERROR" there,
    // "SERIOUS" here.
    const std::vector<std::pair<int, juce::String>> names{{-1, "INVALID"}, {0, "INFO"}, {1, ""}, {2, "ERROR"}, {3, ""}, {4, "SERIOUS"}};

    for (const auto& [severity, name] : names)
        EXPECT_EQ (vesk::ErrorRecord::getSeverityName (severity), name) << severity;
}

TEST (ErrorRecordTest, EqualityIgnoresTheQueueAndRemovalTakesTheOldestEqual)
{
    vesk::ErrorQueueBase queue;
    vesk::ErrorRecord a{"msg", "ERROR", "1", "f", 2, &queue};
    auto b = a;
    // The copy now differs from a in its queue alone and still has to compare equal.
    b.queue = nullptr;
    EXPECT_EQ (a, b);

    auto c = a;
    c.line = "2";
    EXPECT_NE (a, c);

    queue.addRecord (a);
    queue.addRecord (c);
    queue.addRecord (a);
    b.removeFromQueue(); // no queue set: nothing happens
    EXPECT_EQ (queue.getNumRecords(), 3);

    // The queue holds a, c, a. Taking the oldest equal record leaves c, a, so c comes first;
    // taking the later one would have left a in front.
    a.removeFromQueue();
    EXPECT_EQ (queue.getNumRecords(), 2);
    EXPECT_EQ (queue.getFirstRecord(), c);

    queue.removeRecord (a);
    EXPECT_EQ (queue.getNumRecords(), 1);
    // No record equal to a is left, so the call changes nothing and c stays.
    queue.removeRecord (a);
    EXPECT_EQ (queue.getNumRecords(), 1);
}

TEST (ErrorRecordTest, ClearMakesARecordEmpty)
{
    vesk::ErrorRecord record{"m", "ERROR", "1", "f", 2, nullptr};
    EXPECT_FALSE (record.isEmpty());
    record.clear();
    EXPECT_TRUE (record.isEmpty());
    // Clearing keeps the message, so whether a record is empty can't be judged from its text.
    EXPECT_EQ (record.message, "m");
}
