#pragma once

#include "FrameTables.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sonaplex::audio
{
class FoundDatabase;

/**
    Reads a library database's frame table with a voice's regions: the frames that pass them (the
    silence frames when none does), the transients and the average centroid. One reader at a time
    per database; the voices after the first take the table it read while one of them still holds
    it (by the database file, the regions and the sound order). Loader threads.
*/
class FrameTableReader
{
public:
    /** What a read gave. */
    struct Outcome
    {
        bool result = false;         // frames passed the regions
        bool wasBegun = false;       // it got its turn: what the search held is replaced by what follows
        bool isLoaded = false;       // the table was read through (also when no frame passed)
        bool databaseFailed = false; // it broke off on the database itself (it would not open, a query failed)
        juce::String error;
        std::shared_ptr<const FrameTables> tables = FrameTables::none();
        float averageCentroid = 0.0f;
        std::string tableIdentity; // the database file the table was read from ("" unless loaded)
    };

    /** A reader opening the database through found, asking stopCheck (may be empty) while it waits
        and reads, and telling columnsFound whether the table has the transient columns. */
    FrameTableReader (FoundDatabase& found, std::function<bool()> stopCheck, std::function<void (bool)> columnsFound);

    /** Reads the table of the database at path with the regions as regionsNow gives them once
        the read has its turn ("s-e" per sound in file-list order of soundIds). */
    Outcome read (const juce::String& path, const std::function<juce::String()>& regionsNow, const std::vector<int32_t>& soundIds);

private:
    bool isStopAsked() const { return stopCheck && stopCheck(); }

    FoundDatabase& found;
    const std::function<bool()> stopCheck;
    const std::function<void (bool)> columnsFound;

    FrameTableReader (const FrameTableReader&) = delete;
    FrameTableReader& operator= (const FrameTableReader&) = delete;
};
} // namespace sonaplex::audio
