#include "LoadTeller.h"

#include "LibraryReader.h"
#include "PathSpelling.h"

#include <algorithm>
#include <atomic>

namespace sonaplex::audio
{
LoadTeller::LoadTeller()
    : voiceId ([]
               {
                   static std::atomic<int> voicesMade{0};
                   return ++voicesMade; }())
{
}

void LoadTeller::markCurrent (std::deque<LoadReport>& reports, Choices& choices)
{
    for (auto& report : reports)
    {
        if (report.kind != LoadReport::Kind::outcome)
            continue;
        // A load the audio thread asked for speaks for the store only while no choice waits, and
        // only of the library last chosen (when any was: a voice may run without choices).
        if (report.choice != 0)
            report.isCurrent = choices.isAwaiting && report.choice == choices.awaited;
        else
            report.isCurrent = !choices.isAwaiting && (!choices.hasChoices || report.libraryPath == choices.chosenPath);
        if (report.isCurrent)
            choices.isAwaiting = false;
    }
}

void LoadTeller::follow (const Choices& choices, LoadFailureRecord& record, double nowMs)
{
    // Given another library, the voice no longer stands by what it met in the ones before: their
    // failures are news again once no voice meets them. The same library named again (a session
    // restored twice, say) is not news.
    if (choices.hasChoices && choices.awaited != followedChoice)
    {
        followedChoice = choices.awaited;
        record.voiceMovedOn (voiceId, choices.chosenPath, nowMs);
    }
    // Asked for anew, a library's failures are a new question, for every voice.
    auto latest = followedAsk;
    for (const auto& ask : choices.asks)
    {
        if (ask.generation <= followedAsk)
            continue;
        record.forgetLibrary (ask.libraryPath, ask.askedAtMs);
        latest = std::max (latest, ask.generation);
    }
    followedAsk = latest;
}

bool LoadTeller::isOvertaken (const LoadReport& report, const Choices& choices)
{
    // Only what a read found: what the loader or the voice met (a hand-over broken, a path too
    // long, an offline wait given up on) is of no read the user's asking could overtake.
    if (report.read == 0 || !report.isFailure())
        return false;
    const auto path = PathSpelling::normalisedPath (report.libraryPath);
    return std::any_of (choices.asks.begin(), choices.asks.end(), [&] (const Ask& ask)
                        { return ask.libraryPath == path && report.askGeneration < ask.generation; });
}

LoadTeller::Telling LoadTeller::decide (LoadReport& report, const Choices& choices, double hostRate, LoadFailureRecord& record, double nowMs)
{
    // What a read begun before the user asked for its library anew met says nothing of the
    // library now (its sounds may have been found since): the read made for the ask tells it.
    const auto overtaken = isOvertaken (report, choices);
    report.isNews = [&]
    {
        if (!report.isFailure())
            return true;
        if (overtaken)
            return false;
        // A voice that follows the store's choices hears of the same path there, and its read
        // tells what is wrong with it: told once.
        if (report.isAlsoChosen && choices.hasChoices)
            return false;
        // Met by a read the host did not ask for: the read at the rate it plays at meets it, if ever.
        if (report.isUnasked)
            return false;
        // What follows from a read's first failure (a file that would not decode, then the audio
        // given up on) is part of it; a notice beside it (what the search passed over) is not.
        const auto isNotice = report.kind == LoadReport::Kind::error && report.severity < 2;
        if (!isNotice && report.read != 0 && report.read == lastFailedRead)
            return false;
        if (!isNotice && report.read != 0)
            lastFailedRead = report.read;
        // A rate's missing data is told only while the host plays at that rate: a host that left it
        // (a prepare at another rate and back) plays what the read at its rate finds.
        if (report.rate > 0.0 && report.rate != hostRate)
            return false;
        // About no library in particular (a path too long to name one, an offline wait given up on):
        // each is told.
        if (report.libraryPath.isEmpty())
            return true;
        return record.meet (report.voice, LoadFailureRecord::failureOf (report), nowMs);
    }();

    Telling telling;
    telling.isOvertaken = overtaken;
    switch (report.kind)
    {
        case LoadReport::Kind::loading:
            break;
        case LoadReport::Kind::requested:
            // The voice's audio asks for this library now: it no longer stands by what it met in others.
            record.voiceMovedOn (report.voice, report.libraryPath, nowMs);
            break;
        case LoadReport::Kind::filesMissing:
            // One line, a notice: the missing-files window, which offers to find the files, is
            // this failure's one dialog.
            if (report.isNews)
            {
                telling.logSeverity = 0;
                telling.line = "0";
                telling.text = LibraryReader::missingFilesText (report.libraryName, report.missingFiles);
            }
            break;
        case LoadReport::Kind::error:
            // A voice waiting for what the store names has answered a load that waits: the notice
            // (once for every voice waiting for the library) says why it does not play yet.
            if (report.line == waitingLine && (!choices.hasChoices || PathSpelling::normalisedPath (report.libraryPath) == choices.chosenPath))
            {
                telling.state = VoiceState::waiting;
                telling.text = report.message;
                isInRound = false;
            }
            // One failure, one dialog: the report's own, which names what happened.
            if (report.isNews)
            {
                telling.logSeverity = report.severity;
                telling.line = report.line;
                telling.text = report.message;
            }
            break;
        case LoadReport::Kind::outcome:
            // A library read through answers every failure of it met before its read began: they
            // are news again, whoever meets them next, whether or not the store still asks for this
            // outcome. One met since (another voice's read of it damaged meanwhile) was told already.
            if (report.flag && !report.isKept && report.libraryPath.isNotEmpty())
                record.forgetLibrary (report.libraryPath, report.readBeganMs);
            // An outcome the store no longer asks for (a choice made since) tells the editor nothing.
            if (!report.isCurrent)
                break;
            // Kept as the voice has it: what a load that waits hears of a voice that kept its library.
            if (report.isKept)
            {
                if (isInRound)
                {
                    const auto kept = standingTelling (choices);
                    telling.state = kept.state;
                    telling.text = kept.text;
                }
            }
            else
            {
                telling.state = report.flag ? VoiceState::ready : VoiceState::failed;
                telling.text = report.message;
            }
            isInRound = false;
            break;
        case LoadReport::Kind::readingAgain:
            telling.state = VoiceState::readingAgain;
            break;
    }
    return telling;
}

LoadTeller::Telling LoadTeller::choseAgain (bool readsAtOnce)
{
    Telling telling;
    if (readsAtOnce)
        telling.state = VoiceState::readingAgain;
    return telling;
}

void LoadTeller::told (VoiceState state, const juce::String& text, const juce::String& chosenPath)
{
    switch (state)
    {
        case VoiceState::failed:
        case VoiceState::waiting:
            standing = state;
            standingText = text;
            standingPath = chosenPath;
            break;
        case VoiceState::ready:
        case VoiceState::readingAgain:
            standing = VoiceState::none;
            standingText.clear();
            standingPath.clear();
            break;
        case VoiceState::unchanged:
        case VoiceState::none:
            break;
    }
}

LoadTeller::Telling LoadTeller::standingTelling (const Choices& choices) const
{
    Telling telling;
    telling.state = VoiceState::unchanged;
    // Only of what the store names now: a voice given another library since stands by nothing of
    // the one before.
    if (standing != VoiceState::none && standingPath == choices.chosenPath)
    {
        telling.state = standing;
        telling.text = standingText;
    }
    return telling;
}

void LoadTeller::beginRound (double deadlineMs) noexcept
{
    // A load begun while another waits starts the count again: the window counts afresh too.
    isInRound = true;
    roundDeadlineMs = deadlineMs;
}

LoadTeller::Telling LoadTeller::pollRound (const Choices& choices, double boundSeconds, double nowMs)
{
    Telling telling;
    if (!isInRound)
        return telling;
    // Not waiting for anything: the voice kept what it has, which an editor opened since its
    // load failed must hear as the failure. One waiting for its library to hold still answered
    // the load when it began waiting, and answers this one so too.
    const auto standsWaiting = standing == VoiceState::waiting && standingPath == choices.chosenPath;
    if (!choices.isAwaiting || standsWaiting)
    {
        isInRound = false;
        return standingTelling (choices);
    }
    if (nowMs < roundDeadlineMs)
        return telling;

    // Carried like what a read finds, with no stamp: it says nothing of the library on disk, and
    // nothing is looked up on this thread.
    isInRound = false;
    LoadReport notice;
    notice.line = "0";
    notice.severity = 1;
    notice.libraryPath = choices.chosenPath;
    const auto name = LibraryReader::libraryNameOf (choices.chosenPath);
    notice.message = (name.isEmpty() ? juce::String ("The library") : "The library \"" + name + "\"") + " gave no answer within " + juce::String (boundSeconds, 1)
                     + " s; it counts as not loaded for now and may still load.";
    telling.state = VoiceState::failed;
    telling.text = notice.message;
    telling.notice = std::move (notice);
    return telling;
}

//==============================================================================
// How a read goes on

LoadTeller::ReadCourse::ReadCourse (double started, int limitMs, int finalLimitMs) noexcept
    : startedMs (started)
    , settleLimitMs (limitMs)
    , giveUpLimitMs (std::max (limitMs, finalLimitMs))
{
}

LoadTeller::ReadCourse::Step LoadTeller::ReadCourse::read (Read result, bool changed, bool failedOnAbsence, bool foundLibrary, double nowMs, bool failedUnreadable) noexcept
{
    if (result == Read::stopped)
        return Step::stop;
    // Taken while the library was rebuilt: of two builds, or of one that is gone.
    if (changed)
        return changedRead (nowMs);
    if (result == Read::through)
        return Step::tell;
    // Failed: told only when the library held still around a read, between two stamps. Two stamps
    // of a library away are alike whether or not it came back between them: an absence is told
    // only once the library was watched away, never from a stamp taken on the way past.
    // Data that cannot be read is what a copy under way leaves until it ends: told only once the
    // library was watched through a slow copy's pause between two writes.
    if (betweenStamps && (stampWatched || (!failedOnAbsence && !failedUnreadable)))
        return Step::compare;
    betweenStamps = false;
    metAbsence = failedOnAbsence;
    metUnreadable = failedUnreadable && !failedOnAbsence;
    located = foundLibrary;
    return Step::stamp;
}

LoadTeller::ReadCourse::Step LoadTeller::ReadCourse::stamped (bool isAway, double) noexcept
{
    // What is absent may be on its way back (a library away between the two renames of a swap),
    // and a library found, then away, went while it was read: watched a moment before the read
    // that tells. Whatever renames it may be held up between its renames on a busy machine, far
    // longer than they take: a library away as the watch begins is watched longer.
    if (metAbsence || metUnreadable || (located && isAway))
    {
        watchForMs = isAway ? awayWatchMs : metUnreadable ? writePauseMs
                                                          : settlePauseMs;
        return Step::watch;
    }
    betweenStamps = true;
    stampWatched = false;
    return Step::readAgain;
}

LoadTeller::ReadCourse::Step LoadTeller::ReadCourse::watched (Look look, double nowMs) noexcept
{
    if (look == Look::stopped)
        return Step::stop;
    if (look == Look::changed)
        return changedRead (nowMs);
    betweenStamps = true;
    stampWatched = true;
    return Step::readAgain;
}

LoadTeller::ReadCourse::Step LoadTeller::ReadCourse::compared (bool changed, double nowMs) noexcept
{
    return changed ? changedRead (nowMs) : Step::tell;
}

bool LoadTeller::ReadCourse::tellsWaitNow (double nowMs) noexcept
{
    if (!metChange || waitTold || nowMs - startedMs < tellWaitAfterMs)
        return false;
    waitTold = true;
    return true;
}

LoadTeller::ReadCourse::Step LoadTeller::ReadCourse::changedRead (double nowMs) noexcept
{
    betweenStamps = false;
    metChange = true;
    const auto elapsedMs = nowMs - startedMs;
    const auto isPastLimit = elapsedMs >= settleLimitMs;
    const auto isPastGiveUp = elapsedMs >= giveUpLimitMs;
    // Given up on only once it changed during reads past the give-up limit, the last of them begun
    // once it had held still for a while: what rebuilds it at every read. One still changing as
    // the wait below ends is given up on there.
    if (attempt >= minReads && isPastGiveUp && beganStill)
        return Step::giveUp;
    // Before the settle limit, read again after a pause, as a copy or rebuild in progress may
    // finish. Past it, only once it has held still for a while, waited for up to the give-up
    // limit: a library rebuilt again and again, however long, is read once the rebuilds are over,
    // so no voice gives up on a library that then holds still and plays on the others. The wait
    // is the loader's, and ends as soon as it is asked to stop.
    holdForMs = isPastLimit ? holdStillMs : settlePauseMs;
    untilMs = nowMs + holdForMs + (isPastLimit ? settlePauseMs : 0);
    if (isPastLimit && !isPastGiveUp)
        untilMs = std::max (untilMs, startedMs + giveUpLimitMs);
    return Step::awaitStill;
}

LoadTeller::ReadCourse::Step LoadTeller::ReadCourse::awaited (Look look, double nowMs) noexcept
{
    if (look == Look::stopped)
        return Step::stop;
    beganStill = look == Look::same && holdForMs >= holdStillMs;
    // Still changing at the end of the wait, past the give-up limit, after the fewest reads.
    if (look == Look::changed && attempt >= minReads && nowMs - startedMs >= giveUpLimitMs)
        return Step::giveUp;
    ++attempt;
    return Step::readAgain;
}
} // namespace sonaplex::audio
