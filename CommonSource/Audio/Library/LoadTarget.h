#pragma once

#include "FileIdentity.h"

#include <juce_core/juce_core.h>

#include <string>

namespace sonaplex::audio
{
/** A library at a rate, as a loader is asked for it or has read it (then with the database it
    took, as it found that file). */
struct LoadTarget
{
    juce::String path;
    double rate = 0.0; // 0: no host rate (wanted), or a failure the rate had no part in (read)
    juce::String databasePath;
    std::string databaseIdentity;
    juce::String soundsDigest; // what the read took of its sounds (LibraryReader::getSoundsDigest)

    bool operator== (const LoadTarget& other) const { return path == other.path && rate == other.rate; }

    /** Whether a library read as this serves a wish for wanted: the same library, read at the rate
        wanted, or at any while the host has given none (rate 0). */
    bool serves (const LoadTarget& wanted) const { return path == wanted.path && (wanted.rate <= 0.0 || rate == wanted.rate); }

    /** Whether its database is still the file that was read: not rebuilt in its place, written or
        gone (a look at the disk). */
    bool isUnchangedOnDisk() const { return databaseIdentity.empty() || FileIdentity::identityOf (databasePath) == databaseIdentity; }

    /** Whether what was read as this is what reading wanted now would give: it serves wanted and
        is unchanged on disk (a look at the disk: loader threads). */
    bool servesUnchanged (const LoadTarget& wanted) const { return serves (wanted) && isUnchangedOnDisk(); }
};
} // namespace sonaplex::audio
