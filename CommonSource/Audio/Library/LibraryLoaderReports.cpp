// The reports the loader queues for the voice's delivery on the message thread.
#include "LibraryLoader.h"

#include <utility>

namespace sonaplex::audio
{
//==============================================================================
// Reports

std::deque<LibraryLoader::Report> LibraryLoader::takeReports()
{
    std::deque<Report> taken;
    const juce::ScopedLock lock (reportLock);
    taken.swap (reports);
    return taken;
}

void LibraryLoader::queue (Report report)
{
    const juce::ScopedLock lock (reportLock);
    reports.push_back (std::move (report));
}

void LibraryLoader::postError (const juce::String& line, const juce::String& message)
{
    carry (LoadReport::error (line, message));
}

juce::String LibraryLoader::keptDigestFor (const LoadTarget& target) const
{
    // Nothing is read for it: the digest is the one the read that made what the voice has took.
    if (const auto handed = installed(); handed.has_value() && handed->ready && handed->target.serves (target))
        return handed->target.soundsDigest;
    return aside.digestOfReadyFor (target);
}

void LibraryLoader::postOutcome (uint32_t choice, const juce::String& path, bool loaded, const juce::String& message, bool isKept, const juce::String& soundsDigest, double readBeganMs)
{
    Report report;
    report.kind = Report::Kind::outcome;
    report.flag = loaded;
    report.isKept = isKept;
    report.message = message;
    report.libraryPath = path;
    report.choice = choice;
    if (loaded)
    {
        report.soundsDigest = soundsDigest;
        report.readBeganMs = readBeganMs;
    }
    queue (std::move (report));
}

void LibraryLoader::carry (Report report)
{
    // Whoever met it, it goes as it is to the voice's delivery, where its teller decides what is told.
    report.voice = voiceId;
    queue (std::move (report));
}

void LibraryLoader::carryFailure (const juce::String& path, Report report)
{
    report.libraryPath = path;
    LibraryReader::markOnDisk (path, report);
    carry (std::move (report));
}

void LibraryLoader::carryRead (Report report)
{
    report.askGeneration = servingAsks;
    carry (std::move (report));
}

} // namespace sonaplex::audio
