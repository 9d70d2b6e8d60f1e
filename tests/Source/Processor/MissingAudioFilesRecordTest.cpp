#include <Source/MissingAudioFilesRecord.h>

#include <CommonSource/Audio/Library/LibraryReader.h>

#include <gtest/gtest.h>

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

// A voice's outcome as its delivery hands it on: of what the store names now.
sonaplex::audio::LoadReport outcomeOf (bool loaded)
{
    sonaplex::audio::LoadReport report;
    report.kind = sonaplex::audio::LoadReport::Kind::outcome;
    report.flag = loaded;
    report.isCurrent = true;
    return report;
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
        EXPECT_EQ (sonaplex::audio::LibraryReader::nameMissingFiles (filesOf ("/libraries/Kit", c.names, c.count, c.sounds)), c.text);
    }

    EXPECT_EQ (sonaplex::audio::LibraryReader::missingFilesText ("Kit", filesOf ("/libraries/Kit", {"kick.wav"}, 1, 40)), "The library \"Kit\" could not be loaded because audio files of it are missing or damaged: kick.wav (1 of 40 sounds).");
}

TEST (MissingAudioFilesRecordTest, ALibrarysMissingFilesAreShownWhileTrueAndUnanswered)
{
    RecordRig rig;
    const auto kit = filesOf ("/libraries/Kit", {"kick.wav"}, 1, 40);
    const auto pads = filesOf ("/libraries/Pads", {"pad.wav", "air.wav"}, 2, 8);
    rig.chosen = {"/libraries/Kit", "/libraries/Kit", "/libraries/Pads", "/libraries/Other"};

    // Two voices of one library meet the same files (news for the first, as the voices'
    // delivery decides): each voice shown as it comes.
    rig.record.found (0, "Kit", kit, true);
    rig.record.found (1, "Kit", kit, false);
    rig.record.found (2, "Pads", pads, true);
    // A read of a library the voice was taken off: not shown or kept.
    rig.record.found (3, "Kit", kit, false);
    EXPECT_EQ (rig.shown, juce::StringArray ("[true, \"Kit\", 0, \"kick.wav (1 of 40 sounds)\"]", "[true, \"Kit\", 1, \"kick.wav (1 of 40 sounds)\"]", "[true, \"Pads\", 2, \"pad.wav and air.wav (2 of 8 sounds)\"]"));
    EXPECT_EQ (rig.record.getFilesText (3), "");

    // An editor opening is shown the first voice's; a failed read of the same library keeps it.
    rig.shown.clear();
    rig.record.outcome (0, outcomeOf (false));
    rig.record.showKept();
    EXPECT_EQ (rig.shown, juce::StringArray ("[true, \"Kit\", 0, \"kick.wav (1 of 40 sounds)\"]"));

    // Voice 0 gets another library, voice 1's library loads: Pads is what is left to show.
    rig.chosen[0] = "/libraries/Else";
    rig.record.outcome (1, outcomeOf (true));
    rig.shown.clear();
    rig.record.showKept();
    EXPECT_EQ (rig.shown, juce::StringArray ("[true, \"Pads\", 2, \"pad.wav and air.wav (2 of 8 sounds)\"]"));
    EXPECT_EQ (rig.record.getFilesText (0), "");
    EXPECT_EQ (rig.record.getFilesText (1), "");

    // An answer forgets every voice of that library, and the next one kept is shown.
    rig.chosen = {"/libraries/Pads", "/libraries/Kit", "/libraries/Pads", "/libraries/Kit"};
    rig.record.found (0, "Pads", pads, true);
    rig.record.found (3, "Kit", kit, true);
    rig.shown.clear();
    rig.record.answered (2);
    EXPECT_EQ (rig.shown, juce::StringArray ("[true, \"Kit\", 3, \"kick.wav (1 of 40 sounds)\"]"));
    EXPECT_EQ (rig.record.getFilesText (0), "");
    rig.shown.clear();
    rig.record.answered (3);
    rig.record.answered (3);
    rig.record.showKept();
    EXPECT_TRUE (rig.shown.isEmpty()) << rig.shown.joinIntoString ("\n");
}

TEST (MissingAudioFilesRecordTest, ALibraryThatLoadsTakesItsWindowAwayOrShowsTheNextLibrarysRecord)
{
    RecordRig rig;
    const auto kit = filesOf ("/libraries/Kit", {"kick.wav"}, 1, 40);
    const auto pads = filesOf ("/libraries/Pads", {"pad.wav"}, 1, 8);
    rig.chosen = {"/libraries/Kit", "/libraries/Kit", "/libraries/Pads", "/libraries/Kit"};
    rig.record.found (0, "Kit", kit, true);
    rig.record.found (1, "Kit", kit, false);
    rig.record.found (3, "Kit", kit, false);

    // Its sounds found (in another instance, say), one of its voices loads it: none of its
    // records stays, and the window, which showed it, hides.
    rig.shown.clear();
    rig.record.outcome (1, outcomeOf (true));
    EXPECT_EQ (rig.shown, juce::StringArray ("[false, \"Kit\", 3]"));
    for (const auto voice : {0, 1, 3})
        EXPECT_EQ (rig.record.getFilesText (voice), "");

    // With another library's record kept, that one is shown instead.
    rig.record.found (2, "Pads", pads, true);
    rig.record.found (0, "Kit", kit, true);
    rig.shown.clear();
    rig.record.outcome (0, outcomeOf (true));
    EXPECT_EQ (rig.shown, juce::StringArray ("[true, \"Pads\", 2, \"pad.wav (1 of 8 sounds)\"]"));

    // A library that loads while the window shows another changes nothing there.
    rig.record.found (3, "Kit", kit, true);
    rig.record.found (2, "Pads", pads, false);
    rig.shown.clear();
    rig.record.outcome (3, outcomeOf (true));
    EXPECT_TRUE (rig.shown.isEmpty()) << rig.shown.joinIntoString ("\n");
    EXPECT_EQ (rig.record.getFilesText (2), "pad.wav (1 of 8 sounds)");
}

TEST (MissingAudioFilesRecordTest, ALibraryFoundWithItsSoundsChangedLeavesNoRecordOfThemMissing)
{
    // A later read finds the sounds there but changed: Find, which the window offers, cannot mend
    // that, so every voice's record of that library goes, and the window moves on or hides.
    RecordRig rig;
    const auto kit = filesOf ("/libraries/Kit", {"kick.wav"}, 1, 40);
    const auto pads = filesOf ("/libraries/Pads", {"pad.wav"}, 1, 8);
    rig.chosen = {"/libraries/Kit", "/libraries/Pads", "/libraries/Pads", "/libraries/Kit"};
    rig.record.found (0, "Kit", kit, true);
    rig.record.found (3, "Kit", kit, false);
    rig.record.found (1, "Pads", pads, true);
    rig.record.found (2, "Pads", pads, false);

    const struct
    {
        int voice;
        const char* path;
        juce::StringArray shown;    // what the window is sent
        std::array<bool, 4> isKept; // the voices' records left
    } cases[] = {
        // A library the window does not speak of: its records go, the window stays as it is.
        {3, "/libraries/Kit", {}, {false, true, true, false}},
        // The one it speaks of (the last voice found with it): it hides, nothing else being kept.
        {2, "/libraries/Pads", {"[false, \"Pads\", 2]"}, {false, false, false, false}},
        // Nothing left: nothing shown.
        {0, "/libraries/Kit", {}, {false, false, false, false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        rig.shown.clear();
        rig.record.soundsChanged (c.voice, c.path);
        EXPECT_EQ (rig.shown, c.shown) << rig.shown.joinIntoString ("\n");
        for (int voice = 0; voice < 4; ++voice)
            EXPECT_EQ (rig.record.getFilesText (voice).isNotEmpty(), c.isKept[(size_t) voice]) << voice;
    }

    // With another library's record kept, the window shows that one instead.
    rig.record.found (0, "Kit", kit, true);
    rig.record.found (1, "Pads", pads, true);
    rig.shown.clear();
    rig.record.soundsChanged (1, "/libraries/Pads");
    EXPECT_EQ (rig.shown, juce::StringArray ("[true, \"Kit\", 0, \"kick.wav (1 of 40 sounds)\"]"));
    EXPECT_EQ (rig.record.getFilesText (0), "kick.wav (1 of 40 sounds)");
}
