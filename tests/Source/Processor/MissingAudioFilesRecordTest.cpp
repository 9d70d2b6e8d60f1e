#include <Source/MissingAudioFilesRecord.h>

#include <gtest/gtest.h>
#include <vesk_core/utils/ErrorLogWriter.h>

#include <array>

namespace
{
using MissingFiles = sonaplex::audio::LoadReport::MissingFiles;

MissingFiles filesOf (const juce::String& path, const juce::StringArray& names, int count, int sounds)
{
    MissingFiles files;
    files.libraryPath = path;
    files.firstNames = names;
    files.count = count;
    files.sounds = sounds;
    return files;
}

/** A record of four voices whose chosen libraries the test sets, and what it showed. */
struct RecordRig
{
    std::array<juce::String, 4> chosen;
    juce::StringArray shown;
    MissingAudioFilesRecord record{4, [this] (int voice)
                                   { return chosen[(size_t) voice]; },
                                   [this] (const juce::var& payload)
                                   { shown.add (juce::JSON::toString (payload, true)); }};
};

juce::StringArray logLines()
{
    juce::StringArray lines;
    vesk::ErrorLogWriter::getLogFile().readLines (lines);
    lines.removeEmptyStrings();
    juce::StringArray records;
    for (const auto& line : lines)
        if (line.startsWith ("INFO"))
            records.add (line);
    return records;
}
} // namespace

TEST (MissingAudioFilesRecordTest, FilesAreNamedAFewThenCountedOfTheLibrarysSounds)
{
    const struct
    {
        juce::StringArray names;
        int count, sounds;
        const char* text;
    } cases[] = {
        {{"kick.wav"}, 1, 40, "kick.wav (1 of 40 sounds)"},
        {{"kick.wav", "snare.wav"}, 2, 40, "kick.wav and snare.wav (2 of 40 sounds)"},
        {{"kick.wav", "snare.wav", "hat.wav"}, 3, 3, "kick.wav, snare.wav and hat.wav (3 of 3 sounds)"},
        {{"kick.wav", "snare.wav", "hat.wav"}, 4, 40, "kick.wav, snare.wav, hat.wav and 1 more (4 of 40 sounds)"},
        {{"kick.wav", "snare.wav", "hat.wav"}, 15, 40, "kick.wav, snare.wav, hat.wav and 12 more (15 of 40 sounds)"},
        {{"Choir \"Low\" take 2.wav"}, 1, 1, "Choir \"Low\" take 2.wav (1 of 1 sound)"},
        {{}, 0, 40, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (MissingAudioFilesRecord::nameFiles (filesOf ("/libraries/Kit", c.names, c.count, c.sounds)), c.text);
    }

    EXPECT_EQ (MissingAudioFilesRecord::logText ("Kit", "kick.wav (1 of 40 sounds)"), "The library \"Kit\" could not be loaded because audio files of it are missing or damaged: kick.wav (1 of 40 sounds).");
}

TEST (MissingAudioFilesRecordTest, ALibrarysMissingFilesAreLoggedOnceAndShownWhileTrueAndUnanswered)
{
    const auto log = vesk::ErrorLogWriter::getLogFile();
    log.getParentDirectory().createDirectory();
    ASSERT_TRUE (log.replaceWithText (""));
    vesk::ErrorLogWriter::resetWindow();

    RecordRig rig;
    const auto kit = filesOf ("/libraries/Kit", {"kick.wav"}, 1, 40);
    const auto pads = filesOf ("/libraries/Pads", {"pad.wav", "air.wav"}, 2, 8);
    rig.chosen = {"/libraries/Kit", "/libraries/Kit", "/libraries/Pads", "/libraries/Other"};

    // Two voices of one library meet the same files, told once (as the voices' failure record
    // says): one line, each voice shown as it comes.
    auto kitAgain = kit;
    kitAgain.isTold = false;
    rig.record.found (0, "Kit", kit);
    rig.record.found (1, "Kit", kitAgain);
    rig.record.found (2, "Pads", pads);
    // A read of a library the voice was taken off: not shown or kept.
    rig.record.found (3, "Kit", kitAgain);
    EXPECT_EQ (rig.shown, juce::StringArray ("[true, \"Kit\", 0, \"kick.wav (1 of 40 sounds)\"]", "[true, \"Kit\", 1, \"kick.wav (1 of 40 sounds)\"]", "[true, \"Pads\", 2, \"pad.wav and air.wav (2 of 8 sounds)\"]"));
    const auto lines = logLines();
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].endsWith ("The library \"Kit\" could not be loaded because audio files of it are missing or damaged: kick.wav (1 of 40 sounds).")) << lines[0];
    EXPECT_TRUE (lines[1].contains ("\"Pads\"")) << lines[1];
    EXPECT_EQ (rig.record.getFilesText (3), "");

    // An editor opening is shown the first voice's; a failed read of the same library keeps it.
    rig.shown.clear();
    rig.record.outcome (0, false);
    rig.record.showKept();
    EXPECT_EQ (rig.shown, juce::StringArray ("[true, \"Kit\", 0, \"kick.wav (1 of 40 sounds)\"]"));

    // Voice 0 gets another library, voice 1's library loads: Pads is what is left to show.
    rig.chosen[0] = "/libraries/Else";
    rig.record.outcome (1, true);
    rig.shown.clear();
    rig.record.showKept();
    EXPECT_EQ (rig.shown, juce::StringArray ("[true, \"Pads\", 2, \"pad.wav and air.wav (2 of 8 sounds)\"]"));
    EXPECT_EQ (rig.record.getFilesText (0), "");
    EXPECT_EQ (rig.record.getFilesText (1), "");

    // An answer forgets every voice of that library, and the next one kept is shown.
    rig.chosen = {"/libraries/Pads", "/libraries/Kit", "/libraries/Pads", "/libraries/Kit"};
    rig.record.found (0, "Pads", pads);
    rig.record.found (3, "Kit", kit);
    rig.shown.clear();
    rig.record.answered (2);
    EXPECT_EQ (rig.shown, juce::StringArray ("[true, \"Kit\", 3, \"kick.wav (1 of 40 sounds)\"]"));
    EXPECT_EQ (rig.record.getFilesText (0), "");
    rig.shown.clear();
    rig.record.answered (3);
    rig.record.answered (3);
    rig.record.showKept();
    EXPECT_TRUE (rig.shown.isEmpty()) << rig.shown.joinIntoString ("\n");
    log.deleteFile();
}
