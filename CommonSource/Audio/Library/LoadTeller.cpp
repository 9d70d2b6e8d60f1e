#include "LoadTeller.h"

#include "LibraryReader.h"

namespace sonaplex::audio
{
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

LoadTeller::Telling LoadTeller::decide (LoadReport& report, const Choices& choices, double hostRate, LoadFailureRecord& record, double nowMs)
{
    report.isNews = [&]
    {
        if (!report.isFailure())
            return true;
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
    switch (report.kind)
    {
        case LoadReport::Kind::loading:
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
            // One failure, one dialog: the report's own, which names what happened.
            if (report.isNews)
            {
                telling.logSeverity = report.severity;
                telling.line = report.line;
                telling.text = report.message;
            }
            break;
        case LoadReport::Kind::outcome:
            // An outcome the store no longer asks for (a choice made since) tells the editor nothing.
            if (!report.isCurrent)
                break;
            // Kept as the voice has it: what a load that waits hears of a voice that kept its library.
            if (report.isKept)
            {
                if (isInRound)
                    telling.state = VoiceState::unchanged;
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
    // Not waiting for anything: the voice kept what it has.
    if (!choices.isAwaiting)
    {
        isInRound = false;
        telling.state = VoiceState::unchanged;
        return telling;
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
} // namespace sonaplex::audio
