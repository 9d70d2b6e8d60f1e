#include "TestAudio.h"
#include "TestEnvironment.h"

#include <corpusmaker/engine/BuildMessages.h>
#include <corpusmaker/engine/MediaFolder.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using corpusmaker::MediaFolder;
using corpusmaker::test::querySqlite;

namespace
{
// Raw bytes of a name, written with the system's own calls so no layer can fix the name up.
std::string rawPath (const juce::File& folder, const std::string& name)
{
    return folder.getFullPathName().toStdString() + "/" + name;
}

bool writeNoise (const std::string& path, int seconds)
{
    // Written under a plain name, then moved to the name that may not be UTF-8.
    const auto plain = path.substr (0, path.rfind ('/') + 1) + "plain-source.wav";
    return corpusmaker::test::writeMonoWav (juce::File (juce::String (plain)), corpusmaker::test::noise (44100 * seconds, 9), 44100)
           && ::rename (plain.c_str(), path.c_str()) == 0;
}

struct HostileEntry
{
    std::string name;
    std::function<bool (const std::string& path)> make;
    juce::String warning; // the line the build names it with; empty for a file that is analysed
};
} // namespace

TEST (MediaFolderTest, EveryEntryIsBuiltOrNamedWithItsReasonAndNothingBlocks)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto media = temp.get().getChildFile ("hostile media");
    const auto root = temp.get().getChildFile ("libraries");
    ASSERT_TRUE (media.createDirectory());
    const auto fifo = rawPath (media, "fifo.wav");

    const std::vector<HostileEntry> entries{
        {"good.wav", [] (auto& p)
         { return writeNoise (p, 2); },
         {}},
        {"~tilde.wav", [] (auto& p)
         { return writeNoise (p, 2); },
         {}},
        {"fifo.wav", [] (auto& p)
         { return ::mkfifo (p.c_str(), 0644) == 0; },
         "Warning! File: fifo.wav skipped: not a regular file: a FIFO"},
        {"link to fifo.wav", [&] (auto& p)
         { return ::symlink (fifo.c_str(), p.c_str()) == 0; },
         "Warning! File: link to fifo.wav skipped: not a regular file: a FIFO"},
        {"zero device.wav", [] (auto& p)
         { return ::symlink ("/dev/zero", p.c_str()) == 0; },
         "Warning! File: zero device.wav skipped: not a regular file: a character device"},
        {"dangling.ogg", [] (auto& p)
         { return ::symlink ("/nonexistent/sound.ogg", p.c_str()) == 0; },
         "Warning! File: dangling.ogg skipped: a link to nothing"},
        {"caf\xe9.wav", [] (auto& p)
         { return writeNoise (p, 2); },
         "Warning! File: caf\\xE9.wav not recognised! (its name is not valid UTF-8)"},
        {"65535 channels.wav", [] (auto& p)
         { return corpusmaker::test::writeWavHeader (juce::File (juce::String (p.c_str())), 65535, 44100, 16, 88200 * 2); },
         "Warning! File: 65535 channels.wav not recognised! (its header declares 65535 channels)"},
        {"sound.aiff", [] (auto& p)
         { return corpusmaker::test::convertWithSox (corpusmaker::test::sonicPiSample ("bd_808"), juce::File (juce::String (p.c_str()))); },
         "Warning! File: sound.aiff skipped: only .wav, .aif and .ogg files are read"},
        {"sound.flac", [] (auto& p)
         { return corpusmaker::test::convertWithSox (corpusmaker::test::sonicPiSample ("bd_808"), juce::File (juce::String (p.c_str()))); },
         "Warning! File: sound.flac skipped: only .wav, .aif and .ogg files are read"},
        {"folder.wav", [] (auto& p)
         { return ::mkdir (p.c_str(), 0755) == 0; },
         "Warning! Folder: folder.wav skipped: sounds in folders inside the chosen folder are not read"},
        {".hidden notes", [] (auto& p)
         { return juce::File (juce::String (p.c_str())).replaceWithText ("x"); },
         "Warning! File: .hidden notes skipped: only .wav, .aif and .ogg files are read"},
    };

    // Every kind of entry a library does not take (other extensions, folders, special files, links
    // to nothing) is skipped alike and counted as such; sound files that do not load are unreadable.
    juce::StringArray expectedWarnings, expectedNames;
    int unreadable = 0, skipped = 0;
    for (const auto& entry : entries)
    {
        ASSERT_TRUE (entry.make (rawPath (media, entry.name))) << entry.name;
        if (entry.warning.isEmpty())
            expectedNames.add (juce::String (entry.name.c_str()));
        else
            expectedWarnings.add (entry.warning);
        unreadable += entry.warning.contains ("not recognised") ? 1 : 0;
        skipped += entry.warning.contains (" skipped: ") ? 1 : 0;
    }

    // The listing keeps the name that is not UTF-8, byte for byte.
    const auto listed = MediaFolder::list (media);
    ASSERT_EQ (listed.size(), entries.size());
    const auto latin = std::find_if (listed.begin(), listed.end(), [] (const auto& e)
                                     { return e.rawName == "caf\xe9.wav"; });
    ASSERT_NE (latin, listed.end());
    EXPECT_FALSE (latin->hasUtf8Name);
    EXPECT_EQ (latin->kind, MediaFolder::Entry::Kind::regular);

    // A child process with a deadline: a build that blocked on the FIFO would be killed, not hang the suite.
    const auto result = corpusmaker::test::runCorpusBuild ({"--folder", media.getFullPathName(), "--name", "Hostile", "--rates", "44100", "--root", root.getFullPathName(), "--seed", "4"});
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::StringArray warnings;
    for (const auto& line : juce::StringArray::fromLines (result.output))
        if (line.startsWith ("Warning! "))
            warnings.add (line);
    warnings.sort (false);
    expectedWarnings.sort (false);
    EXPECT_EQ (warnings, expectedWarnings);

    EXPECT_TRUE (result.output.contains ("usable: " + juce::String (expectedNames.size()) + ", too short: 0, unreadable: " + juce::String (unreadable) + ",")) << result.output;
    EXPECT_TRUE (result.output.contains (", skipped: " + juce::String (skipped) + "\n")) << result.output;
    // The sound that cannot be read and the name that is not UTF-8 are each told what helps.
    const auto unreadableCount = unreadable - 1;
    EXPECT_TRUE (result.output.contains (juce::String (unreadableCount) + corpusmaker::BuildMessages::unreadable.after (unreadableCount) + ":\n"
                                         + "65535 channels.wav: its header declares 65535 channels.\n"))
        << result.output;
    EXPECT_TRUE (result.output.contains ("1 of your samples has a name that is not UTF-8 text and was left out.\nRename it to use it: caf\\xE9.wav.\n")) << result.output;

    const auto db = root.getChildFile ("Hostile/Clustering/44100/Clustered_44100_256.db");
    auto stored = juce::StringArray::fromLines (querySqlite (db, "select filename from hashcodeTOfilename where hashcodeInt != 1111111 order by filename;"));
    expectedNames.sort (false);
    EXPECT_EQ (stored, expectedNames);
    EXPECT_EQ (querySqlite (db, "select fileURL from hashcodeTOfilename where filename = '~tilde.wav';"), media.getFullPathName() + "/~tilde.wav");
    EXPECT_EQ (querySqlite (db, "select count(*) from AllTablesSC a join hashcodeTOfilename h on a.name = h.hashcodeInt where h.filename = 'good.wav';"), "173");
}

TEST (MediaFolderTest, NamesThatAreNotUtf8AreShownByteForByte)
{
    const std::pair<std::string, const char*> cases[] = {
        {"plain.wav", "plain.wav"},
        {"\xc3\xa9t\xc3\xa9.wav", "\xc3\xa9t\xc3\xa9.wav"},
        {"caf\xe9.wav", "caf\\xE9.wav"},
        {"\xff\xfe", "\\xFF\\xFE"},
        {"\xc3(.ogg", "\\xC3(.ogg"},
    };
    for (const auto& [raw, shown] : cases)
    {
        bool utf8 = false;
        const auto expected = juce::String (juce::CharPointer_UTF8 (shown));
        EXPECT_EQ (MediaFolder::displayName (raw, &utf8), expected) << shown;
        EXPECT_EQ (utf8, !expected.contains ("\\x")) << shown;
    }
}
