#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace sonaplex::audio
{
/** Whether a library changed on disk as far as its reads are concerned. Loader and message
    threads; never opens a special file. */
namespace LibraryStamp
{
    /**
        The library as the reads that fail on it see it: each analysis database below the folder
        (and any special file named like one), its samples path file, and every file its
        databases list as a sound (at its stored place and in the samples folder), each by
        device, inode, size and modification time. Another when one of these is added, removed,
        replaced or written; the same when anything else in its folders changes (a file added
        beside the databases, a chmod). Never opens a special file.
    */
    std::string stampOf (const juce::File& libraryFolder);
} // namespace LibraryStamp
} // namespace sonaplex::audio
