/*
 * Reduces each report to a comparable failure and keeps one entry per failure, with the voices
 * that meet it now. meet adds an entry or joins the one that stands, while voiceMovedOn takes a
 * voice out and leaves an emptied entry to age. Forgetting, or the last InstanceHold going,
 * removes entries at once. One mutex covers the entries and the instance count.
 */
#include "LoadFailureRecord.h"

#include "PathSpelling.h"

#include <vesk_core/messaging/OutlivingStore.h>

#include <algorithm>

namespace sonaplex::audio
{
LoadFailureRecord::Failure LoadFailureRecord::failureOf (const LoadReport& report)
{
    // What makes two reports of a library one failure, apart from the library as it stood on disk.
    const auto kind = [&report]() -> juce::String
    {
        if (report.kind == LoadReport::Kind::filesMissing)
            return "missing\n" + report.missingFiles.setKey + "\n" + juce::String (report.missingFiles.count);
        // A notice is known by its text too, so two messages under the same line are two failures.
        if (report.severity < 2)
            return report.line + "\n" + report.message;
        return report.rate > 0.0 ? report.line + "@" + juce::String (report.rate) : report.line;
    }();
    const auto spelling = PathSpelling::normalisedPath (report.libraryPath);
    return {report.libraryKey.isNotEmpty() ? report.libraryKey : spelling, kind, report.stamp, spelling};
}

LoadFailureRecord& LoadFailureRecord::shared()
{
    return vesk::outlivingStore<LoadFailureRecord>();
}

bool LoadFailureRecord::meet (int voice, const Failure& failure, double nowMs)
{
    const std::lock_guard<std::mutex> locked (lock);
    // Expired entries go before the search, so their failure counts as new again. One quiet since
    // 1000 ms is dropped by a meeting at 6000 ms or later.
    entries.erase (std::remove_if (entries.begin(), entries.end(), [nowMs] (const Entry& entry)
                                   { return entry.meetingVoices.empty() && nowMs - entry.quietSinceMs >= quietMs; }),
                   entries.end());

    // The pointer stays valid because nothing is added to the vector until the search has found no
    // match.
    Entry* same = nullptr;
    for (auto& entry : entries)
    {
        if (entry.failure == failure)
            same = &entry;
        else if (entry.failure.libraryPath == failure.libraryPath || entry.isOf (failure.spelling))
            moveOn (entry, voice, nowMs); // the library fails otherwise for this voice now
    }
    if (same != nullptr)
    {
        same->spellings.addIfNotAlreadyThere (failure.spelling);
        same->meetingVoices.insert (voice);
        // Ends any quiet time: the entry cannot expire while a voice meets it. firstMetMs keeps
        // the first meeting's time.
        same->quietSinceMs = -1.0;
        return false;
    }
    entries.push_back ({failure, juce::StringArray (failure.spelling), {voice}, -1.0, nowMs});
    return true;
}

void LoadFailureRecord::voiceMovedOn (int voice, const juce::String& keptLibraryAsGiven, double nowMs)
{
    const auto keptLibrary = PathSpelling::normalisedPath (keptLibraryAsGiven);
    const std::lock_guard<std::mutex> locked (lock);
    for (auto& entry : entries)
        if (keptLibrary.isEmpty() || !entry.isOf (keptLibrary))
            moveOn (entry, voice, nowMs);
}

void LoadFailureRecord::forgetLibrary (const juce::String& libraryPathAsGiven, double metBeforeMs)
{
    const auto libraryPath = PathSpelling::normalisedPath (libraryPathAsGiven);
    const std::lock_guard<std::mutex> locked (lock);
    // An entry first met exactly at metBeforeMs stays; the default of infinity drops every entry
    // of the library.
    entries.erase (std::remove_if (entries.begin(), entries.end(), [&libraryPath, metBeforeMs] (const Entry& entry)
                                   { return entry.isOf (libraryPath) && entry.firstMetMs < metBeforeMs; }),
                   entries.end());
}

void LoadFailureRecord::forget()
{
    const std::lock_guard<std::mutex> locked (lock);
    // The instance count is left alone, as the holds still live.
    entries.clear();
}

LoadFailureRecord::InstanceHold::InstanceHold (LoadFailureRecord& recordToHold)
    : record (recordToHold)
{
    const std::lock_guard<std::mutex> locked (record.lock);
    ++record.instances;
}

LoadFailureRecord::InstanceHold::~InstanceHold()
{
    const std::lock_guard<std::mutex> locked (record.lock);
    // The last instance gone: whatever opens next is a new session, asked anew.
    if (--record.instances == 0)
        record.entries.clear();
}

int LoadFailureRecord::instancesHolding() const
{
    const std::lock_guard<std::mutex> locked (lock);
    return instances;
}

void LoadFailureRecord::moveOn (Entry& entry, int voice, double nowMs)
{
    // Only the voice whose removal empties the set starts the quiet time; a voice that was not in
    // it must not restart the count.
    if (entry.meetingVoices.erase (voice) > 0 && entry.meetingVoices.empty())
        entry.quietSinceMs = nowMs;
}
} // namespace sonaplex::audio
