// Writes the artwork of the tables into a folder.
// usage: sonaplex_artwork_generator OUT_DIR [--group NAME] [--expect FILE...]
// --expect lists the files the build embeds: the run fails when the group's rows differ from it,
// so a row added without its CMake entry (or the reverse) is caught at once.

#include "ArtworkTable.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <set>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 2)
    {
        std::cerr << "usage: sonaplex_artwork_generator OUT_DIR [--group NAME] [--expect FILE...]\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::String group ("embedded");
    std::set<juce::String> expected;
    bool checkExpected = false;

    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--group" && i + 1 < argc)
            group = argv[++i];
        else if (arg == "--expect")
            checkExpected = true;
        else if (checkExpected)
            expected.insert (arg);
        else
        {
            std::cerr << "unknown argument " << arg << "\n";
            return 2;
        }
    }

    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    std::set<juce::String> written;
    int failures = 0;

    for (const auto& row : sonaplex::artwork::getArtworkRows())
    {
        if (row.group != group)
            continue;

        if (!written.insert (row.name).second)
        {
            std::cerr << "two rows write " << row.name << "\n";
            ++failures;
            continue;
        }

        if (const auto result = sonaplex::artwork::writeArtwork (row, folder); result.failed())
        {
            std::cerr << result.getErrorMessage() << "\n";
            ++failures;
        }
    }

    if (checkExpected)
    {
        for (const auto& name : written)
            if (expected.count (name) == 0)
                std::cerr << name << " has a row but is not listed in tools/artwork/CMakeLists.txt\n", ++failures;

        for (const auto& name : expected)
            if (written.count (name) == 0)
                std::cerr << name << " is listed in tools/artwork/CMakeLists.txt but no row writes it\n", ++failures;
    }

    return failures == 0 ? 0 : 1;
}
