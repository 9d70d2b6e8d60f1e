#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace sonaplex::audio
{
/**
    Which files below a library folder are its analysis databases: found by a search that stays
    inside the folder and passes over special files, and told by their names. Loader threads;
    nothing here blocks on a special file.
*/
namespace LibraryDatabases
{
    /** The rate a database's file name gives ("Clustered_44100_256.db": 44100), 0 for a name that
        gives none: only such files are a library's analysis data. */
    int rateOfDatabaseName (const juce::String& fileName);

    /** What a database search found, and what it passed over. */
    struct DatabaseSearch
    {
        juce::Array<juce::File> databases;  // regular "*.db" files, sorted by full path
        juce::StringArray skipped;          // "path: reason" for the first few links or special files passed over
        int skippedCount = 0;               // all that were passed over
        juce::StringArray specialDatabases; // the first few "*.db" passed over for being no regular file (a FIFO, a link that loops)
        bool wasStopped = false;
    };

    /**
        Finds "*.db" files below folder without leaving it: links are followed only while their
        target stays inside folder, a folder already visited (a loop) is entered once, special
        files are passed over; the first few skips are named, all are counted. Asks shouldStop
        between entries.
    */
    DatabaseSearch findDatabases (const juce::File& folder, const std::function<bool()>& shouldStop);
} // namespace LibraryDatabases
} // namespace sonaplex::audio
