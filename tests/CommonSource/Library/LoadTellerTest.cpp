// What of a voice's load reports is told, and how: the rules the teller holds for every voice.
#include <CommonSource/Audio/Library/LoadTeller.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

using sonaplex::audio::LoadFailureRecord;
using sonaplex::audio::LoadReport;
using sonaplex::audio::LoadTeller;
using State = LoadTeller::VoiceState;

namespace
{
// Builds the report of one finished load. A choice of 0 stands for an outcome of the audio
// thread's own, any other number for the store's choice it answers. isCurrent is left as it is:
// markCurrent sets it from the choices, so a test that goes straight to decide has to set it by
// hand.
LoadReport outcomeOf (uint32_t choice, const juce::String& path, bool loaded, bool isKept = false)
{
    LoadReport report;
    report.kind = LoadReport::Kind::outcome;
    report.choice = choice;
    report.libraryPath = path;
    report.flag = loaded;
    report.isKept = isKept;
    // The text names Kit whatever the path is, so build failed outcomes for Kit's path if their
    // message is to be compared. A loaded outcome has no message.
    report.message = loaded ? juce::String() : "The library \"Kit\" could not be loaded.";
    return report;
}

// Builds a failure that differs from its siblings just in what a case passes. The message follows
// from the line number, so two failures with the same line are the same failure: line "302" gives
// "failure 302" both times. Severity 2 makes it a dialog by default, 0 or 1 a log line.
LoadReport failureOf (const juce::String& line, uint32_t read, int severity = 2, double rate = 0.0)
{
    auto report = LoadReport::error (line, "failure " + line);
    report.severity = severity;
    // The read number separates what followed from a failure within one read from what a later
    // read met. Two reports with the same number count as one read.
    report.read = read;
    report.rate = rate;
    report.libraryPath = "/libraries/Kit";
    // The stamp is the same for all failures built here, so when a repeat is told as news in a
    // case below, a changed stamp cannot be the reason.
    report.stamp = "stamp 1";
    report.voice = 1;
    return report;
}
} // namespace

// markCurrent walks a batch in order and changes the choices as it goes: the outcome that answers
// the awaited choice also ends the waiting, and the reports after it are judged by that new state.
// The cases hold one rule each, the last one the effect of the order.
TEST (LoadTeller, OnlyTheOutcomeOfWhatTheStoreNamesNowIsCurrentAndOnlyOnce)
{
    // The members are, in order, whether the voice follows choices, whether one is awaited, its
    // number, and the path chosen. The two sets for choice 7 differ in the second alone, so a case
    // that turns out differently between them does so because something is awaited.
    const LoadTeller::Choices waiting{true, true, 7, "/libraries/Kit"};
    const LoadTeller::Choices answered{true, false, 7, "/libraries/Kit"};
    const LoadTeller::Choices none{false, false, 0, {}};
    const struct
    {
        const char* what;
        LoadTeller::Choices choices;
        std::vector<LoadReport> outcomes;
        // One flag per outcome, in the same order. In the last case 7 is awaited, so the first
        // report is current and ends the wait; the second 7 then answers nothing and is not
        // current; the 0 after it names the chosen path with nothing awaited, and is.
        std::vector<bool> current;
    } cases[] = {
        {"the awaited choice's", waiting, {outcomeOf (7, "/libraries/Kit", true)}, {true}},
        {"a superseded choice's", waiting, {outcomeOf (6, "/libraries/Other", true)}, {false}},
        {"the audio thread's while a choice waits", waiting, {outcomeOf (0, "/libraries/Kit", true)}, {false}},
        {"the audio thread's of the library chosen, nothing waiting", answered, {outcomeOf (0, "/libraries/Kit", false)}, {true}},
        {"the audio thread's of another library", answered, {outcomeOf (0, "/libraries/Other", true)}, {false}},
        {"the audio thread's of a voice without choices", none, {outcomeOf (0, "/libraries/Any", true)}, {true}},
        // Answered by the first: the audio thread's outcome after it in the same batch speaks for
        // the store as well, the choice's again does not.
        {"the awaited choice's, then it again and the audio thread's", waiting, {outcomeOf (7, "/libraries/Kit", true), outcomeOf (7, "/libraries/Kit", true), outcomeOf (0, "/libraries/Kit", true)}, {true, false, true}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::deque<LoadReport> reports (c.outcomes.begin(), c.outcomes.end());
        // A copy, because markCurrent writes to the choices it is given and the case's own values
        // are needed afterwards to tell what changed.
        auto choices = c.choices;
        LoadTeller::markCurrent (reports, choices);
        std::vector<bool> current;
        for (const auto& report : reports)
            current.push_back (report.isCurrent);
        EXPECT_EQ (current, c.current);
        // The wait must end exactly when there was one and the first outcome answered it. The
        // superseded 6 leaves isAwaiting true for 7; with nothing awaited it stays false. This
        // looks at the first outcome alone, so a new case whose answer comes later in the batch
        // would need another check.
        EXPECT_EQ (choices.isAwaiting, c.choices.isAwaiting && !c.current.front());
    }
}

// The reports of a case go in order through one teller and one record, so a later report is
// weighed against what the earlier ones left there. Within one read a second failure is silent
// even with another line number, while a lesser notice still gets its line. In the next read it is
// the line number that decides: 302 again is silent, 280 is told.
TEST (LoadTeller, AFailureIsOneLineOrOneDialogOnceAndWhatFollowsFromItIsNot)
{
    const LoadTeller::Choices choices{true, false, 1, "/libraries/Kit"};
    const struct
    {
        const char* what;
        std::vector<LoadReport> reports; // delivered in order to one voice at 48 kHz
        std::vector<int> severities;     // what each is told as: -1 nothing, 0 or 1 a line, 2 a dialog
    } cases[] = {
        {"a read's failure, and what followed from it", {failureOf ("302", 1), failureOf ("280", 1)}, {2, -1}},
        {"a notice beside a read's failure", {failureOf ("302", 1), failureOf ("0", 1, 1)}, {2, 1}},
        {"the same failure met by the next read", {failureOf ("302", 1), failureOf ("302", 2)}, {2, -1}},
        {"another failure met by the next read", {failureOf ("302", 1), failureOf ("280", 2)}, {2, 2}},
        {"a rate's missing data, at the host's rate and at one it left", {failureOf ("325", 1, 2, 48000.0), failureOf ("325", 2, 2, 44100.0)}, {2, -1}},
        {"what a read the host did not ask for met", {[]
                                                      {
                                                          // Built in a lambda called on the spot, because
                                                          // failureOf has no parameter for this flag and the
                                                          // table is filled by one initialiser.
                                                          auto report = failureOf ("325", 1, 2, 96000.0);
                                                          report.isUnasked = true;
                                                          return report;
                                                      }()},
         {-1}},
        {"a path too long, which the store's choices bring to a read too", {[]
                                                                            {
                                                                                auto report = LoadReport::error ("521", "too long");
                                                                                // This flag silences the report for a voice that
                                                                                // follows choices, as the ones here do. The end of
                                                                                // the test delivers the same report with empty
                                                                                // choices and gets a dialog, so both halves of the
                                                                                // rule are held.
                                                                                report.isAlsoChosen = true;
                                                                                return report;
                                                                            }()},
         {-1}},
        {"about no library in particular, each time", {LoadReport::error ("0", "slow"), LoadReport::error ("0", "slow")}, {2, 2}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // New for each case: a failure left in the record by one case would make the same failure
        // in the next one old news.
        LoadFailureRecord record;
        LoadTeller teller;
        std::vector<int> severities;
        // Taken by value because decide writes isNews into the report, and the cases are const.
        for (auto report : c.reports)
        {
            // 48000.0 is the host's rate, which a rate's missing data is weighed against, and the
            // last argument is the time in milliseconds.
            const auto telling = teller.decide (report, choices, 48000.0, record, 0.0);
            severities.push_back (telling.logSeverity);
            // The report and the telling must agree: isNews is true exactly when something is
            // logged, be it a line or a dialog. This is checked for the silent reports too.
            EXPECT_EQ (report.isNews, telling.logSeverity >= 0);
            if (telling.logSeverity >= 0)
            {
                EXPECT_EQ (telling.line, report.line);
                EXPECT_EQ (telling.text, report.message);
            }
        }
        EXPECT_EQ (severities, c.severities);
    }

    // A voice that follows no choices tells the too-long path itself.
    LoadFailureRecord record;
    // With a record and teller of its own, this part owes nothing to the cases above.
    LoadTeller teller;
    auto tooLong = LoadReport::error ("521", "too long");
    tooLong.isAlsoChosen = true;
    EXPECT_TRUE (teller.decide (tooLong, {}, 48000.0, record, 0.0).isDialog());

    // Two voices sharing a record: the second voice's meeting is no news.
    LoadTeller other;
    // The same failure twice, the second in another voice's name and given to a teller that has
    // met nothing yet. Its silence can therefore come from the shared record alone.
    auto first = failureOf ("302", 1);
    auto second = failureOf ("302", 1);
    second.voice = 2;
    EXPECT_TRUE (teller.decide (first, choices, 48000.0, record, 0.0).isDialog());
    EXPECT_EQ (other.decide (second, choices, 48000.0, record, 0.0).logSeverity, -1);
}

// A report of missing files carries counts and names but no message; decide composes the sentence
// itself. It is a line of severity 0 and never a dialog here, and the shared record keeps a second
// voice from repeating it.
TEST (LoadTeller, MissingFilesAreOneNoticeLineWhenNews)
{
    const LoadTeller::Choices choices{true, false, 1, "/libraries/Kit"};
    LoadFailureRecord record;
    LoadTeller teller, other;
    LoadReport missing;
    missing.kind = LoadReport::Kind::filesMissing;
    missing.libraryName = "Kit";
    missing.libraryPath = "/libraries/Kit";
    missing.voice = 1;
    missing.read = 1;
    // The 1 and the 40 become the "(1 of 40 sounds)" at the end of the sentence expected below.
    missing.missingFiles = {"/libraries/Kit", {"kick.wav"}, 1, 40, "kick.wav"};

    const auto told = teller.decide (missing, choices, 48000.0, record, 0.0);
    EXPECT_TRUE (missing.isNews);
    EXPECT_EQ (told.logSeverity, 0);
    EXPECT_EQ (told.text, "The library \"Kit\" could not be loaded because audio files of it are missing or damaged: kick.wav (1 of 40 sounds).");

    // The same object is delivered again, with isNews still true from the first time. decide has
    // to set it back to false and not merely leave it alone, which the last check holds.
    missing.voice = 2;
    EXPECT_EQ (other.decide (missing, choices, 48000.0, record, 0.0).logSeverity, -1);
    EXPECT_FALSE (missing.isNews);
}

// A round is one editor waiting for an answer: beginRound opens it with a deadline in
// milliseconds, and an answer from pollRound or decide closes it. pollRound answers when nothing
// is awaited or the deadline has come; decide answers when an outcome arrives. Once closed, a
// round gives nothing more until the next beginRound.
TEST (LoadTeller, ALoadThatWaitsHearsEachVoiceOnce)
{
    const juce::String kit = "/libraries/Kit";
    // The same choice 3 before and after its outcome. The outcomes below are decided with the
    // second, since markCurrent has by then ended the wait for the choice.
    const LoadTeller::Choices awaiting{true, true, 3, kit}, answered{true, false, 3, kit};
    LoadFailureRecord record;

    // Kept, with nothing awaited: unchanged, once.
    {
        LoadTeller teller;
        // The deadline is a moment on the clock that pollRound gets as its last argument. The 30.0
        // passed to the polls is the limit in seconds that the overdue text names; it does not
        // decide when the round is overdue.
        teller.beginRound (1000.0);
        EXPECT_TRUE (teller.isWaiting());
        EXPECT_EQ (teller.pollRound (answered, 30.0, 0.0).state, State::unchanged);
        EXPECT_FALSE (teller.isWaiting());
        EXPECT_EQ (teller.pollRound (answered, 30.0, 0.0).state, State::none);
    }
    // Awaited: nothing before the deadline; the outcome then, and nothing after it.
    {
        LoadTeller teller;
        teller.beginRound (1000.0);
        // One millisecond short of the deadline there is nothing to say, and the round stays open.
        // The overdue block below polls at exactly 1000.0 and gets the failure, so the deadline
        // itself counts as overdue.
        EXPECT_EQ (teller.pollRound (awaiting, 30.0, 999.0).state, State::none);
        auto outcome = outcomeOf (3, kit, true);
        // Set by hand, since this test gives the outcome to decide without running markCurrent
        // over it first.
        outcome.isCurrent = true;
        EXPECT_EQ (teller.decide (outcome, answered, 48000.0, record, 0.0).state, State::ready);
        EXPECT_FALSE (teller.isWaiting());
        // A ready or failed outcome is told whether or not a load waits; one kept only while one does.
        EXPECT_EQ (teller.decide (outcome, answered, 48000.0, record, 0.0).state, State::ready);
        // The last argument makes this an outcome that kept what was loaded. Without a round it
        // tells nothing; inside one it answers "unchanged", so that the editor is not left
        // waiting.
        auto kept = outcomeOf (3, kit, true, true);
        kept.isCurrent = true;
        EXPECT_EQ (teller.decide (kept, answered, 48000.0, record, 0.0).state, State::none);
        teller.beginRound (2000.0);
        EXPECT_EQ (teller.decide (kept, answered, 48000.0, record, 0.0).state, State::unchanged);
        // A superseded outcome tells the editor nothing.
        teller.beginRound (3000.0);
        auto superseded = outcomeOf (2, kit, false);
        EXPECT_EQ (teller.decide (superseded, awaiting, 48000.0, record, 0.0).state, State::none);
        // The round must stay open: choice 3 is still awaited, and ending the round on the answer
        // to choice 2 would leave the editor without the one it waits for.
        EXPECT_TRUE (teller.isWaiting());
    }
    // Overdue: failed with the notice that names the library, carried for its line; then nothing.
    {
        LoadTeller teller;
        teller.beginRound (1000.0);
        const auto overdue = teller.pollRound (awaiting, 30.0, 1000.0);
        EXPECT_EQ (overdue.state, State::failed);
        EXPECT_EQ (overdue.text, "The library \"Kit\" gave no answer within 30.0 s; it counts as not loaded for now and may still load.");
        // An assertion that ends the test, because the lines after it reach into the notice.
        ASSERT_TRUE (overdue.notice.has_value());
        EXPECT_EQ (overdue.notice->libraryPath, kit);
        EXPECT_EQ (overdue.notice->message, overdue.text);
        EXPECT_TRUE (overdue.notice->stamp.empty());
        // Long past the deadline, yet silent: the overdue answer closed the round, so the same
        // failure is not told at every later poll.
        EXPECT_EQ (teller.pollRound (awaiting, 30.0, 5000.0).state, State::none);
    }
    // The editor's window closed: nothing more is told of the round.
    {
        LoadTeller teller;
        teller.beginRound (1000.0);
        // Without this the poll below would answer "unchanged", as in the first block, since
        // nothing is awaited.
        teller.endRound();
        EXPECT_EQ (teller.pollRound (answered, 30.0, 2000.0).state, State::none);
    }
}

// What was last told of a voice is remembered with the library it was about, and a new round hears
// it again if the voice still names that library. A failure or a wait stands until ready or
// readingAgain replaces it; "unchanged" does not replace it. A state about another library than
// the one chosen is passed over.
TEST (LoadTeller, ALoadThatWaitsHearsTheFailureOrTheWaitAVoiceStandsInForWhatTheStoreNames)
{
    // An editor opened since the voice's load ended knows nothing of it: "unchanged" would leave
    // its controls saying the voice plays.
    const juce::String kit = "/libraries/Kit", other = "/libraries/Other";
    const LoadTeller::Choices answered{true, false, 3, kit}, awaiting{true, true, 3, kit}, otherAnswered{true, false, 4, other};
    // The arguments of one call of told, replayed before the round begins to bring the teller to
    // the state the case starts from.
    struct Told
    {
        State state;
        const char* text;
        juce::String path;
    };
    const struct
    {
        const char* what;
        std::vector<Told> told;
        LoadTeller::Choices choices;
        // Heard at time 0 with the deadline at 1000, so the deadline plays no part. A remembered
        // wait is told even while its outcome is awaited; a failure of Kit while Other is awaited
        // gives none, because the round still has an answer to come.
        State heard;
        const char* text;
    } cases[] = {
        {"nothing told", {}, answered, State::unchanged, ""},
        {"loaded", {{State::ready, "", kit}}, answered, State::unchanged, ""},
        {"failed", {{State::failed, "could not be loaded", kit}}, answered, State::failed, "could not be loaded"},
        {"failed, then a round kept it", {{State::failed, "could not be loaded", kit}, {State::unchanged, "", kit}}, answered, State::failed, "could not be loaded"},
        {"waiting", {{State::waiting, "keeps changing", kit}}, answered, State::waiting, "keeps changing"},
        {"waiting, its outcome awaited", {{State::waiting, "keeps changing", kit}}, awaiting, State::waiting, "keeps changing"},
        {"failed, then read again", {{State::failed, "could not be loaded", kit}, {State::readingAgain, "", kit}}, answered, State::unchanged, ""},
        {"failed, then loaded", {{State::failed, "could not be loaded", kit}, {State::ready, "", kit}}, answered, State::unchanged, ""},
        {"waiting, then failed", {{State::waiting, "keeps changing", kit}, {State::failed, "kept changing", kit}}, answered, State::failed, "kept changing"},
        {"failed, then given another library", {{State::failed, "could not be loaded", kit}}, otherAnswered, State::unchanged, ""},
        {"failed, another library awaited", {{State::failed, "could not be loaded", kit}}, LoadTeller::Choices{true, true, 4, other}, State::none, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One teller serves both the poll and the kept outcome below, which shows that telling a
        // remembered failure does not use it up: the second round hears it again.
        LoadTeller teller;
        for (const auto& told : c.told)
            teller.told (told.state, told.text, told.path);

        teller.beginRound (1000.0);
        const auto polled = teller.pollRound (c.choices, 30.0, 0.0);
        EXPECT_EQ (polled.state, c.heard);
        EXPECT_EQ (polled.text, juce::String (c.text));
        // A notice goes with an overdue round. A remembered failure has had its line already, so
        // hearing it again must not bring another.
        EXPECT_FALSE (polled.notice.has_value());

        // A kept outcome in a round says the same.
        if (c.choices.isAwaiting)
            continue;
        LoadFailureRecord record;
        // The poll above closed the first round, and a kept outcome is told just while one is
        // open, so a second is needed here.
        teller.beginRound (1000.0);
        auto kept = outcomeOf (c.choices.awaited, c.choices.chosenPath, true, true);
        kept.isCurrent = true;
        EXPECT_EQ (teller.decide (kept, c.choices, 48000.0, record, 0.0).state, c.heard);
        EXPECT_FALSE (teller.isWaiting());
    }
}

// Time alone does not make a failure news again: the first case repeats it after the quiet time
// and stays silent. What does is a load begun after the failure, a new ask by the user, or the
// voice having left the library for long enough. A read older than the user's ask is marked as
// overtaken and told nothing.
TEST (LoadTeller, TheTellerKeepsTheRecordInStepAndTellsNothingAReadTheUserOvertookMet)
{
    // A voice told a failure of Kit at 0 ms; then, as each case has it, the record is kept in step
    // and the same failure is delivered again (a later read of it, with an ask count of its own).
    const juce::String kit = "/libraries/Kit";
    const LoadTeller::Choices chosen{true, false, 1, kit};
    const struct
    {
        const char* what;
        // Runs at 10 ms, between the two deliveries. An empty function means that nothing happens
        // there.
        std::function<void (LoadTeller&, LoadFailureRecord&)> between;
        LoadTeller::Choices choices; // as the voice's loader has them at the second delivery
        // Compared with the count in the choices' list of asks. With {kit, 1, 10.0} a read that
        // carries 1 began after the ask, and its failure is news; one that carries 0 began before
        // it and is overtaken. An ask for another library does not touch Kit's reads, so the same
        // 0 is then merely an old failure.
        uint32_t askGeneration;      // of the second read
        bool isNews, isOvertaken;
    } cases[] = {
        {"nothing happened between", {}, chosen, 0, false, false},
        {"the library loaded since by a read begun after the failure was met", [&kit, &chosen] (LoadTeller& teller, LoadFailureRecord& record)
         {
             auto loaded = outcomeOf (0, kit, true);
             // Later than the 0 ms at which the failure was met, so this load proves the library
             // good since then, and the failure is forgotten.
             loaded.readBeganMs = 5.0;
             teller.decide (loaded, chosen, 48000.0, record, 10.0);
         },
         chosen,
         0,
         true,
         false},
        // Its read had the library before it was damaged: the failure met since is still told.
        {"the library loaded since by a read begun before the failure was met", [&kit, &chosen] (LoadTeller& teller, LoadFailureRecord& record)
         {
             auto loaded = outcomeOf (0, kit, true);
             // Earlier than the 0 ms at which the failure was met. The outcome arrives at 10 ms
             // all the same, so it is the start of the read and not its arrival that counts.
             loaded.readBeganMs = -5.0;
             teller.decide (loaded, chosen, 48000.0, record, 10.0);
         },
         chosen,
         0,
         false,
         false},
        {"a kept outcome, nothing read", [&kit, &chosen] (LoadTeller& teller, LoadFailureRecord& record)
         {
             // Kept means that no read took place, so it says nothing about the library's state on
             // disk and must not clear the failure.
             auto kept = outcomeOf (0, kit, true, true);
             teller.decide (kept, chosen, 48000.0, record, 10.0);
         },
         chosen,
         0,
         false,
         false},
        {"the user asked for it anew, met by a read begun after the ask", {}, {true, true, 2, kit, {{kit, 1, 10.0}}}, 1, true, false},
        {"the user asked for it anew, met by a read begun before the ask", {}, {true, true, 2, kit, {{kit, 1, 10.0}}}, 0, false, true},
        {"another library asked for anew", {}, {true, true, 2, kit, {{"/libraries/Other", 1, 10.0}}}, 0, false, false},
        {"the voice was given another library long ago, and meets it again", [] (LoadTeller& teller, LoadFailureRecord& record)
         { teller.follow ({true, false, 2, "/libraries/Other"}, record, 10.0); },
         {true, false, 3, kit},
         0,
         true,
         false},
        {"the voice's audio asked for another library long ago", [] (LoadTeller& teller, LoadFailureRecord& record)
         {
             // A voice without choices has no store to name its library, so the record learns from
             // this report that the voice has left Kit. That is why the choices are empty here and
             // at the second delivery.
             LoadReport requested;
             requested.kind = LoadReport::Kind::requested;
             requested.libraryPath = "/libraries/Other";
             requested.voice = teller.getVoiceId();
             teller.decide (requested, {}, 48000.0, record, 10.0);
         },
         {},
         0,
         true,
         false},
        {"the voice went long ago", [] (LoadTeller& teller, LoadFailureRecord& record)
         { teller.voiceGone (record, 10.0); },
         chosen,
         0,
         true,
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LoadFailureRecord record;
        LoadTeller teller;
        // The record has to know which library the voice is on before the failure comes; the cases
        // where the voice leaves it build on that.
        teller.follow (chosen, record, 0.0);
        auto first = failureOf ("302", 1);
        // The teller acts under its own voice id when it follows or goes, so the reports must
        // carry the same one, not the 1 that failureOf fills in.
        first.voice = teller.getVoiceId();
        // If the first failure is not told, there is nothing for the second to repeat, and the
        // rest of the case would mean nothing.
        ASSERT_TRUE (teller.decide (first, chosen, 48000.0, record, 0.0).isDialog());
        if (c.between)
            c.between (teller, record);
        // What happens between is at 10 ms, so this is 10 ms more than the quiet time after it. At
        // a shorter distance a voice that left the library and came back would not have been away
        // "long ago".
        const auto later = 20.0 + LoadFailureRecord::quietMs;
        // In the case where the voice was given another library, this call brings it back to Kit
        // before it meets the failure again.
        teller.follow (c.choices, record, later);
        // Read 2, not 1: a second failure with the first one's read number would be silent as
        // something that followed from it, and no case could come out as news.
        auto again = failureOf ("302", 2);
        again.voice = teller.getVoiceId();
        again.askGeneration = c.askGeneration;
        const auto telling = teller.decide (again, c.choices, 48000.0, record, later);
        EXPECT_EQ (again.isNews, c.isNews);
        EXPECT_EQ (telling.isDialog(), c.isNews);
        // Kept apart from isNews because both an overtaken failure and a plain repeat are silent;
        // just the first is due to the user's newer ask.
        EXPECT_EQ (telling.isOvertaken, c.isOvertaken);
    }
}

namespace
{
using Course = LoadTeller::ReadCourse;
using CourseStep = Course::Step;
using Read = Course::Read;
using Look = Course::Look;

// One event of a read's course, at a time in ms since the read began, and the step it leads to.
struct CourseEvent
{
    // The kind decides which method of the course the event goes to and which members below are
    // used; the names in brackets are those members. The others keep their defaults and are not
    // passed on.
    enum What
    {
        read,     // a read ended (result, changed, metAbsence, located)
        stamped,  // the stamp was taken (away)
        watched,  // the watch ended (look)
        compared, // the stamps compared (changed)
        awaited   // the wait for stillness ended (look)
    } what;
    double atMs;
    Read result = Read::failed;
    bool changed = false, metAbsence = false, located = true, away = false;
    Look look = Look::same;
    CourseStep expected = CourseStep::tell;
    // Last and with a default, so that the helpers which list the members by position can leave it
    // out.
    bool unreadable = false; // the read failed on analysis data it could not read
};

// metAbsence and located come after the expected step so that the usual read, which found the
// library, can be written without them.
CourseEvent readEnds (double atMs, Read result, bool changed, CourseStep expected, bool metAbsence = false, bool located = true)
{
    // Filled by position, so the order must be that of the members above. Several neighbours are
    // bools, and swapping two of them would still compile and quietly test something else.
    return {CourseEvent::read, atMs, result, changed, metAbsence, located, false, Look::same, expected};
}

// A read failed on analysis data it could not read (a copy of it under way reads so).
CourseEvent readFindsUnreadable (double atMs, CourseStep expected)
{
    auto event = readEnds (atMs, Read::failed, false, expected);
    event.unreadable = true;
    return event;
}

// Serves the two kinds that end with a look at the library, watched and awaited, which is why the
// kind is passed in.
CourseEvent lookEnds (CourseEvent::What what, double atMs, Look look, CourseStep expected)
{
    return {what, atMs, Read::failed, false, false, true, false, look, expected};
}

CourseEvent stampTaken (double atMs, bool away, CourseStep expected)
{
    return {CourseEvent::stamped, atMs, Read::failed, false, false, true, away, Look::same, expected};
}

CourseEvent stampsCompared (double atMs, bool changed, CourseStep expected)
{
    return {CourseEvent::compared, atMs, Read::failed, changed, false, true, false, Look::same, expected};
}

// What the course answers to the event.
CourseStep apply (Course& course, const CourseEvent& e)
{
    // There is no default branch, so that a compiler can warn when a new kind of event is not
    // handled. The kinds listed all return from here; the line after the switch just gives the
    // function a value on that path.
    switch (e.what)
    {
        case CourseEvent::read:
            return course.read (e.result, e.changed, e.metAbsence, e.located, e.atMs, e.unreadable);
        case CourseEvent::stamped:
            return course.stamped (e.away, e.atMs);
        case CourseEvent::watched:
            return course.watched (e.look, e.atMs);
        case CourseEvent::compared:
            return course.compared (e.changed, e.atMs);
        case CourseEvent::awaited:
            return course.awaited (e.look, e.atMs);
    }
    return CourseStep::stop;
}
} // namespace

// The course has no clock and does no reading: it is told what happened and when, and answers with
// the next step. A failure is not told at first sight. It is stamped, read again, and told once
// the stamps agree. A library that changed during a read is waited for, even if the read got
// through. The cases replay whole courses, so each expected step also depends on the events before
// it.
TEST (LoadTeller, AReadIsToldOnlyOfTheLibraryAsItStandsAndGivenUpOnOnlyWhileItKeepsChanging)
{
    // The settle limit and the give-up limit, in milliseconds from the course's start. Up to the
    // first a short pause is enough before reading again; from there on the library must be seen
    // to hold still; from the second on the course may give up.
    constexpr int limitMs = 10000, giveUpMs = 60000;
    const struct
    {
        const char* what;
        // Giving up takes more than the time. With two reads done, a wait that ends at 60000 still
        // changing leads to another read; with three done, it gives up. A read begun after
        // stillness that finds a change gives up at 66000, but at 16000 it is waited for again,
        // being short of the limit.
        std::vector<CourseEvent> events;
    } cases[] = {
        {"read through: told", {readEnds (100, Read::through, false, CourseStep::tell)}},
        {"stopped: nothing told", {readEnds (100, Read::stopped, false, CourseStep::stop)}},
        {"a failure met again between two stamps that agree: told",
         {readEnds (100, Read::failed, false, CourseStep::stamp), stampTaken (110, false, CourseStep::readAgain), readEnds (200, Read::failed, false, CourseStep::compare), stampsCompared (210, false, CourseStep::tell)}},
        {"a failure whose stamps differ: read again once the library holds still",
         {readEnds (100, Read::failed, false, CourseStep::stamp), stampTaken (110, false, CourseStep::readAgain), readEnds (200, Read::failed, false, CourseStep::compare), stampsCompared (210, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 2500, Look::same, CourseStep::readAgain), readEnds (2600, Read::through, false, CourseStep::tell)}},
        {"the library away, back within the watch: read again, never called gone",
         {readEnds (100, Read::failed, false, CourseStep::stamp, true, false), stampTaken (110, true, CourseStep::watch), lookEnds (CourseEvent::watched, 300, Look::changed, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 2600, Look::same, CourseStep::readAgain), readEnds (5000, Read::through, false, CourseStep::tell)}},
        {"the library away through the watch: told as gone",
         {readEnds (100, Read::failed, false, CourseStep::stamp, true, false), stampTaken (110, true, CourseStep::watch), lookEnds (CourseEvent::watched, 2110, Look::same, CourseStep::readAgain), readEnds (2200, Read::failed, false, CourseStep::compare, true, false), stampsCompared (2210, false, CourseStep::tell)}},
        {"a failure elsewhere, stamped away, then an absence: watched before it is told",
         {readEnds (100, Read::failed, false, CourseStep::stamp, false, false), stampTaken (110, true, CourseStep::readAgain), readEnds (120, Read::failed, false, CourseStep::stamp, true, false), stampTaken (130, true, CourseStep::watch), lookEnds (CourseEvent::watched, 160, Look::changed, CourseStep::awaitStill)}},
        {"the same, away through the watch: told as gone",
         {readEnds (100, Read::failed, false, CourseStep::stamp, false, false), stampTaken (110, true, CourseStep::readAgain), readEnds (120, Read::failed, false, CourseStep::stamp, true, false), stampTaken (130, true, CourseStep::watch), lookEnds (CourseEvent::watched, 2130, Look::same, CourseStep::readAgain), readEnds (2200, Read::failed, false, CourseStep::compare, true, false), stampsCompared (2210, false, CourseStep::tell)}},
        {"analysis data that cannot be read, still being written: watched through a slow copy's pause, then waited for, never told as damaged",
         {readFindsUnreadable (100, CourseStep::stamp), stampTaken (110, false, CourseStep::watch), lookEnds (CourseEvent::watched, 800, Look::changed, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 1050, Look::same, CourseStep::readAgain), readFindsUnreadable (1100, CourseStep::stamp), stampTaken (1110, false, CourseStep::watch), lookEnds (CourseEvent::watched, 1800, Look::changed, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 2050, Look::changed, CourseStep::readAgain), readEnds (2100, Read::through, false, CourseStep::tell)}},
        {"analysis data that cannot be read and holds still through the watch: told",
         {readFindsUnreadable (100, CourseStep::stamp), stampTaken (110, false, CourseStep::watch), lookEnds (CourseEvent::watched, 2110, Look::same, CourseStep::readAgain), readFindsUnreadable (2200, CourseStep::compare), stampsCompared (2210, false, CourseStep::tell)}},
        {"found, then away once it failed: watched as one that met its absence",
         {readEnds (100, Read::failed, false, CourseStep::stamp, false, true), stampTaken (110, true, CourseStep::watch), lookEnds (CourseEvent::watched, 400, Look::changed, CourseStep::awaitStill)}},
        {"changed again during a read begun once it had held still, before the give-up limit: waited for again, then read",
         {readEnds (4000, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 4250, Look::same, CourseStep::readAgain), readEnds (8000, Read::through, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 8250, Look::changed, CourseStep::readAgain), readEnds (12000, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 14000, Look::same, CourseStep::readAgain), readEnds (16000, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 20000, Look::same, CourseStep::readAgain), readEnds (23000, Read::through, false, CourseStep::tell)}},
        {"changed during reads past the give-up limit, the last begun once it had held still: given up",
         {readEnds (30000, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 32000, Look::same, CourseStep::readAgain), readEnds (40000, Read::through, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, giveUpMs, Look::changed, CourseStep::readAgain), readEnds (62000, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 64250, Look::same, CourseStep::readAgain), readEnds (66000, Read::failed, true, CourseStep::giveUp)}},
        {"rebuilt again and again through three reads, then holding still: read, not given up",
         {readEnds (2000, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 2250, Look::changed, CourseStep::readAgain), readEnds (6000, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 6250, Look::changed, CourseStep::readAgain), readEnds (11000, Read::through, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 13000, Look::same, CourseStep::readAgain), readEnds (15000, Read::through, false, CourseStep::tell)}},
        {"rebuilt again and again well past the settle limit, then holding still: waited for, then read",
         {readEnds (2000, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 2250, Look::changed, CourseStep::readAgain), readEnds (6000, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 6250, Look::changed, CourseStep::readAgain), readEnds (11000, Read::through, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 25000, Look::same, CourseStep::readAgain), readEnds (28000, Read::through, false, CourseStep::tell)}},
        {"still changing through the wait up to the give-up limit, after three reads: given up",
         {readEnds (2000, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 2250, Look::changed, CourseStep::readAgain), readEnds (6000, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 6250, Look::changed, CourseStep::readAgain), readEnds (11000, Read::through, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, giveUpMs, Look::changed, CourseStep::giveUp)}},
        {"still changing within the settle limit: read again, however many reads",
         {readEnds (100, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 350, Look::changed, CourseStep::readAgain), readEnds (500, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 750, Look::changed, CourseStep::readAgain), readEnds (900, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 1150, Look::changed, CourseStep::readAgain), readEnds (1300, Read::through, false, CourseStep::tell)}},
        {"asked to stop while it waits for the library to hold still",
         {readEnds (100, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 500, Look::stopped, CourseStep::stop)}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starting at 0.0 makes the times of the events and the two limits directly comparable.
        Course course (0.0, limitMs, giveUpMs);
        for (size_t i = 0; i < c.events.size(); ++i)
        {
            SCOPED_TRACE ("event " + juce::String ((int) i));
            const auto& e = c.events[i];
            const auto step = apply (course, e);
            // Stops at the first wrong step, since the events after it answer to steps the course
            // would not have asked for. The casts make a failure print the steps as plain numbers.
            ASSERT_EQ ((int) step, (int) e.expected);
            // A library away is watched for its return longer than one that met an absence; one
            // that could not be read, through a slow copy's pause between writes.
            if (step == CourseStep::watch)
            {
                // The stamp event does not say why the read failed, so this looks one event back.
                // Unreadable data at 100 and its stamp at 110 put the read at i - 1.
                const auto unreadable = i > 0 && c.events[i - 1].unreadable;
                // Being away comes first: it sets the long watch whatever the read before it met.
                EXPECT_EQ (course.watchMs(), e.away ? Course::awayWatchMs : unreadable ? Course::writePauseMs
                                                                                       : Course::settlePauseMs);
            }
            // A pause within the settle limit; past it, a wait long enough to see it hold still.
            if (step == CourseStep::awaitStill)
            {
                // The limit itself belongs to the longer hold. A change found at 8000 asks for the
                // settle pause, one found at 11000 for the time that shows stillness.
                EXPECT_EQ (course.awaitHoldMs(), e.atMs >= limitMs ? Course::holdStillMs : Course::settlePauseMs);
                // The wait must leave room for at least one full hold, or it would end before
                // stillness could be seen. This holds past the give-up limit too, as for the
                // change found at 62000.
                EXPECT_GE (course.awaitUntilMs(), e.atMs + course.awaitHoldMs());
                // Between the two limits, waited for until it holds still, up to the give-up limit.
                if (e.atMs >= limitMs && e.atMs < giveUpMs)
                {
                    // A change found at 11000 may be waited for until 60000 at least. Ending
                    // sooner would give up on a library that a long copy is still writing. Past
                    // the give-up limit this no longer applies.
                    EXPECT_GE (course.awaitUntilMs(), static_cast<double> (giveUpMs));
                }
            }
        }
    }
}

// Two things must come together for the wait to be told: two seconds since the start, and a
// library found changing. A comparison that ends in an answer at 2500 tells no wait, nor do
// changes met at 100 and 900 when the read at 1300 gets through. Once told, it is not told again,
// though the same course is asked after each later event.
TEST (LoadTeller, AWaitForALibraryThatKeepsChangingIsToldOnceWithinSecondsAndNoOtherReadIs)
{
    // The reader asks after every step whether to tell the wait now; the event after which it is
    // told (-1: never). A library swapped once in a while, read again at once, is no wait to tell;
    // one gone is told as gone, not as waited for.
    constexpr int limitMs = 10000, giveUpMs = 60000;
    const struct
    {
        const char* what;
        std::vector<CourseEvent> events;
        // The index of the event, not a time. In the case with 2, the changes at 100 and 350 are
        // too early and the one at 2100 is the first past two seconds. A change found at exactly
        // 2000 is already told, as the last case shows.
        int toldAfter;
    } cases[] = {
        {"read through", {readEnds (100, Read::through, false, CourseStep::tell)}, -1},
        {"a failure met again between two stamps that agree",
         {readEnds (100, Read::failed, false, CourseStep::stamp), stampTaken (110, false, CourseStep::readAgain), readEnds (200, Read::failed, false, CourseStep::compare), stampsCompared (2500, false, CourseStep::tell)},
         -1},
        {"the library away through the watch, told as gone",
         {readEnds (100, Read::failed, false, CourseStep::stamp, true, false), stampTaken (110, true, CourseStep::watch), lookEnds (CourseEvent::watched, 2110, Look::same, CourseStep::readAgain), readEnds (2200, Read::failed, false, CourseStep::compare, true, false), stampsCompared (2210, false, CourseStep::tell)},
         -1},
        {"swapped during reads within two seconds, then read",
         {readEnds (100, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 350, Look::changed, CourseStep::readAgain), readEnds (900, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 1150, Look::same, CourseStep::readAgain), readEnds (1300, Read::through, false, CourseStep::tell)},
         -1},
        {"still changing as the reads pass two seconds: told then, once",
         {readEnds (100, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 350, Look::changed, CourseStep::readAgain), readEnds (2100, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 2350, Look::changed, CourseStep::readAgain), readEnds (4000, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 4250, Look::same, CourseStep::readAgain), readEnds (5000, Read::through, false, CourseStep::tell)},
         2},
        {"a long first read that found it changing: told at once, before the wait",
         {readEnds (4000, Read::through, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 4250, Look::same, CourseStep::readAgain), readEnds (8000, Read::through, false, CourseStep::tell)},
         0},
        {"changing past the settle limit until given up: told once, early",
         {readEnds (2000, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 2250, Look::changed, CourseStep::readAgain), readEnds (6000, Read::failed, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, 6250, Look::changed, CourseStep::readAgain), readEnds (11000, Read::through, true, CourseStep::awaitStill), lookEnds (CourseEvent::awaited, giveUpMs, Look::changed, CourseStep::giveUp)},
         0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Course course (0.0, limitMs, giveUpMs);
        // A list and not a single index, so that a wait told twice shows up as a second entry.
        std::vector<int> told;
        for (size_t i = 0; i < c.events.size(); ++i)
        {
            // The event goes in first, because whether a wait is to be told depends on the step it
            // led to.
            ASSERT_EQ ((int) apply (course, c.events[i]), (int) c.events[i].expected) << "event " << i;
            if (course.tellsWaitNow (c.events[i].atMs))
                told.push_back ((int) i);
        }
        // The braces matter: std::vector<int>{2} holds the one index 2, while parentheses would
        // make two zeros.
        EXPECT_EQ (told, c.toldAfter < 0 ? std::vector<int>() : std::vector<int>{c.toldAfter});
    }
}

// The log line and the state are decided separately. The line comes once for all voices, through
// the shared record; the state goes to each voice whose chosen library is the one that changes.
// The second voice shows the difference: it logs nothing, yet is told to wait, and why.
TEST (LoadTeller, AVoiceWaitingForWhatTheStoreNamesSaysWhyOnceForEveryVoiceAndAnswersTheLoadThatWaits)
{
    // Two voices wait for the same library, a third reads it for a choice made before its latest
    // (another library now): one notice line, a waiting state with its text for the two that name
    // it, nothing for the third; a load that waits counts the waiting voices answered.
    LoadFailureRecord record;
    LoadTeller tellers[3];
    // Choices of a voice whose latest choice is still without its outcome, with the members set by
    // name.
    const auto waitingFor = [] (const juce::String& chosen, uint32_t awaited)
    {
        LoadTeller::Choices choices;
        choices.hasChoices = true;
        choices.isAwaiting = true;
        choices.awaited = awaited;
        choices.chosenPath = chosen;
        return choices;
    };
    const LoadTeller::Choices choices[] = {waitingFor ("/libraries/Kit", 1), waitingFor ("/libraries/Kit", 1), waitingFor ("/libraries/Other", 2)};
    // What is logged, by voice. The next array holds which voices are told to wait; they differ in
    // the second voice.
    const bool tells[] = {true, false, false};
    const bool waits[] = {true, true, false};

    for (int v = 0; v < 3; ++v)
    {
        SCOPED_TRACE ("voice " + juce::String (v + 1));
        tellers[v].follow (choices[v], record, 0.0);
        // A deadline far beyond the 10 ms used below, so if the round ends, it is the notice that
        // ended it.
        tellers[v].beginRound (1.0e9);
        auto notice = LoadReport::error (LoadTeller::waitingLine, "The library \"Kit\" is changing on disk while it loads.");
        // LoadReport::error gives a report that would be told as a dialog; lowering the severity
        // makes it a line in the log.
        notice.severity = 1;
        notice.libraryPath = "/libraries/Kit";
        notice.libraryKey = "/libraries/Kit";
        notice.voice = tellers[v].getVoiceId();
        EXPECT_TRUE (LoadTeller::isOneWhateverTheLibrary (notice)) << "a notice per change of a library written to would be many";
        const auto telling = tellers[v].decide (notice, choices[v], 48000.0, record, 10.0);
        EXPECT_EQ (telling.logSeverity, tells[v] ? 1 : -1);
        EXPECT_FALSE (telling.isDialog()) << "a wait is no failure";
        EXPECT_EQ (telling.state, waits[v] ? State::waiting : State::none);
        // The full text goes with the state even where no line is logged, since the editor of the
        // second voice has to say why it waits as well.
        EXPECT_EQ (telling.text, waits[v] ? notice.message : juce::String());
        // The wait is an answer for the first two voices and closes their rounds. The third still
        // awaits Other, which this notice says nothing about, so its round stays open.
        EXPECT_EQ (tellers[v].isWaiting(), !waits[v]);
    }
}
