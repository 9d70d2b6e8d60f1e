#include "LoadFailureRecord.h"

#include "LibraryFileChecks.h"
#include "LibraryReader.h"

#include <algorithm>

namespace sonaplex::audio
{
LoadFailureRecord::Failure LoadFailureRecord::failureOf (const juce::String& path, const LoadReport& report)
{
    // What makes two reports of a library one failure, apart from the library as it stands on disk.
    const auto kind = [&report]() -> juce::String
    {
        if (report.kind == LoadReport::Kind::filesMissing)
            return "missing\n" + report.missingFiles.firstNames.joinIntoString ("\n") + "\n" + juce::String (report.missingFiles.count);
        if (report.severity < 2)
            return report.line + "\n" + report.message;
        return report.rate > 0.0 ? report.line + "@" + juce::String (report.rate) : report.line;
    }();
    // The library as it stands on disk, for a failure that may change with it. One that kept
    // changing is one failure, however it stood when each voice gave up.
    const auto keepsChanging = report.line == "523";
    const auto isReadablePath = path.getNumBytesAsUTF8() < LibraryReader::maxPathBytes && juce::File::isAbsolutePath (path);
    return {LibraryFileChecks::normalisedPath (path), kind, keepsChanging || !isReadablePath ? std::string() : LibraryFileChecks::stampOf (juce::File (path))};
}

LoadFailureRecord& LoadFailureRecord::shared()
{
    static LoadFailureRecord record;
    return record;
}

bool LoadFailureRecord::shouldTell (int voice, const Failure& failure, double nowMs)
{
    const std::lock_guard<std::mutex> held (lock);
    entries.erase (std::remove_if (entries.begin(), entries.end(), [nowMs] (const Entry& entry)
                                   { return entry.holders.empty() && nowMs - entry.releasedAtMs >= quietMs; }),
                   entries.end());

    Entry* same = nullptr;
    for (auto& entry : entries)
    {
        if (entry.failure == failure)
            same = &entry;
        else if (entry.failure.libraryPath == failure.libraryPath)
            release (entry, voice, nowMs); // the library fails otherwise for this voice now
    }
    if (same != nullptr)
    {
        same->holders.insert (voice);
        same->releasedAtMs = -1.0;
        return false;
    }
    entries.push_back ({failure, {voice}, -1.0});
    return true;
}

void LoadFailureRecord::letGo (int voice, const juce::String& keptLibraryAsGiven, double nowMs)
{
    const auto keptLibrary = LibraryFileChecks::normalisedPath (keptLibraryAsGiven);
    const std::lock_guard<std::mutex> held (lock);
    for (auto& entry : entries)
        if (keptLibrary.isEmpty() || entry.failure.libraryPath != keptLibrary)
            release (entry, voice, nowMs);
}

void LoadFailureRecord::forgetLibrary (const juce::String& libraryPathAsGiven)
{
    const auto libraryPath = LibraryFileChecks::normalisedPath (libraryPathAsGiven);
    const std::lock_guard<std::mutex> held (lock);
    entries.erase (std::remove_if (entries.begin(), entries.end(), [&libraryPath] (const Entry& entry)
                                   { return entry.failure.libraryPath == libraryPath; }),
                   entries.end());
}

void LoadFailureRecord::forget()
{
    const std::lock_guard<std::mutex> held (lock);
    entries.clear();
}

void LoadFailureRecord::release (Entry& entry, int voice, double nowMs)
{
    if (entry.holders.erase (voice) > 0 && entry.holders.empty())
        entry.releasedAtMs = nowMs;
}
} // namespace sonaplex::audio
