/*
 * Follows a library failure from the audio engine to the user: a deleted library must give one
 * error report and no second dialog, and a library with moved sounds must open the window that
 * asks for their folder. A test writes the library's path into the processor's state, then plays
 * silent blocks while pumping messages until the result arrives. Results are read from the error
 * records, the windows and the rig's message record. The processor must be prepared before blocks
 * are played.
 */
#include "DefaultWindowsTestSupport.h"

#include <AudioTestLibraries.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Default Windows/XciMissingDatabaseWindow.h>
#include <Source/Default Windows/XciTessivSingleLibraryPathChanger.h>

#include <CommonSource/Audio/Library/LoadFailureRecord.h>
#include <gtest/gtest.h>

namespace default_windows::test
{
namespace
{
    /** Points one voice's library at the folder, as choosing a library does. */
    void chooseLibrary (WindowsRig& rig, int voice, const juce::File& libraryFolder)
    {
        // The library is chosen by writing the preset state directly, without a window. Missing
        // nodes are created on the way, and the voice number is appended to the last node's type,
        // so each voice has a node of its own.
        auto customData = rig.processor.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);
        customData.getOrCreateChildWithName (kLibraryDataTreeType + juce::String (voice), nullptr).setProperty (kLibraryPropertyIds[0], libraryFolder.getFullPathName(), nullptr);
    }

    /** Plays silent blocks (the audio thread takes its messages there) until the condition holds. */
    bool playUntil (WindowsRig& rig, const std::function<bool()>& condition, int timeoutMs = sonaplex::test::waitLimitMs)
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;

        return sonaplex::test::pumpUntil ([&]
                                          {
                                              // The processor writes its output into the same
                                              // buffer, so it is cleared to keep the next block's
                                              // input silent.
                                              block.clear();
                                              rig.processor.processBlock (block, midi);
                                              return condition(); },
                                          timeoutMs);
    }
} // namespace

TEST (EngineReportsTest, ADeletedLibraryIsToldOnceByItsReportAndOpensNoSecondDialog)
{
    WindowsRig rig;
    rig.processor.prepareToPlay (44100.0, 256);
    auto* window = rig.find<XciMissingDatabaseWindow>();
    ASSERT_NE (window, nullptr);
    // Error records and the failure record are shared by the whole process; what earlier tests
    // left there would distort the count below.
    sonaplex::audio::test::takeRecordTexts();
    sonaplex::audio::LoadFailureRecord::shared().forget();

    // Each failure is one dialog: the error report's (it names what happened), not the
    // missing-database window as well. A second failure is told again.
    for (const auto* name : {"Deleted Library", "Another Deleted Library"})
    {
        SCOPED_TRACE (name);
        juce::StringArray records;
        // The folder is never created, and the rig has emptied the libraries folder, so the path
        // names a library that does not exist.
        chooseLibrary (rig, 1, getLibrariesFolder().getChildFile (name));
        ASSERT_TRUE (playUntil (rig, [&]
                                {
                                    records.addArray (sonaplex::audio::test::takeRecordTexts());
                                    return !records.isEmpty(); }));
        // The condition never holds, so this plays for the full 300 and gives a second report or a
        // late window time to appear. The result is deliberately not checked.
        playUntil (
            rig,
            []
            { return false; },
            300);
        records.addArray (sonaplex::audio::test::takeRecordTexts());
        // Records taken before and after the extra playing are counted together. The list is new
        // in each round, so the second failure must give a report of its own.
        ASSERT_EQ (records.size(), 1) << records.joinIntoString ("\n");
        EXPECT_TRUE (records[0].contains ("/521] The library \"" + juce::String (name) + "\" has been deleted.")) << records[0];
        EXPECT_FALSE (window->getFrame().isVisible());
        // The messages are not cleared between rounds, so the second check covers the first round
        // as well.
        EXPECT_FALSE (rig.messages.joinIntoString ("\n").contains ("8007"));
    }
}

TEST (EngineReportsTest, ALibraryWhoseSoundsMovedOpensTheMissingFilesWindowForItsVoice)
{
    WindowsRig rig;
    rig.processor.prepareToPlay (44100.0, 256);
    auto* window = rig.find<XciTessivSingleLibraryPathChanger>();
    ASSERT_NE (window, nullptr);
    auto queued = std::make_unique<sonaplex::test::QueuedPathChooser>();
    // The window takes ownership of the chooser; this pointer is kept to queue an answer later.
    auto* chooser = queued.get();
    window->setPathChooser (std::move (queued));

    // A library of one sound, whose sound folder is then renamed.
    const auto media = getLibrariesFolder().getSiblingFile ("moving media");
    // The media folders lie beside the libraries folder, which is all the rig cleans up, so the
    // test removes leftovers itself.
    media.deleteRecursively();
    ASSERT_TRUE (media.createDirectory());
    ASSERT_TRUE (sonaplex::audio::test::convertWithSox (sonaplex::audio::test::sonicPiSample ("ambi_choir"), media.getChildFile ("choir.wav")));
    ASSERT_NE (sonaplex::audio::test::buildLibrary (media, "Moved Kit", getLibrariesFolder()), juce::File());
    const auto moved = media.getSiblingFile ("moved media");
    moved.deleteRecursively();
    // Renaming comes after building, so the library was made from a path that no longer exists
    // while its own folder is intact.
    ASSERT_TRUE (media.moveFileTo (moved));

    chooseLibrary (rig, 2, getLibrariesFolder().getChildFile ("Moved Kit"));
    ASSERT_TRUE (playUntil (rig, [&]
                            { return window->isVisible(); }));
    EXPECT_EQ (window->getLibraryName(), "Moved Kit");
    EXPECT_EQ (window->getVoiceText(), "2");
    EXPECT_TRUE (rig.messages.contains ("8013: [true, Moved Kit, 2, choir.wav (1 of 1 sound)]")) << rig.messages.joinIntoString ("\n");
    EXPECT_TRUE (window->getMessageText().contains ("missing or damaged: choir.wav (1 of 1 sound).")) << window->getMessageText();

    // "Find" hands the moved folder on for the voice that reported it.
    rig.messages.clear();
    // The answer is queued before the click, so that it is ready when the window asks for a
    // folder.
    chooser->answers.push_back (moved);
    // The folder is looked at off the message thread: its answer is waited for.
    window->getFindButton().triggerClick();
    // Waits for the window to hide and for the last expected message, so the comparison below sees
    // the complete sequence.
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !window->isVisible() && rig.messages.joinIntoString ("\n").contains ("missingAudioFilesAnswered"); },
                                            sonaplex::test::waitLimitMs));
    const auto folder = moved.getFullPathName();
    // The order is part of the check: both numeric messages carry library, new folder and voice,
    // then the oscilloscope returns, and the answer for voice 2 comes last.
    EXPECT_EQ (rig.messages.joinIntoString ("\n"), "8012: [Moved Kit, " + folder + ", 2]\n8015: [Moved Kit, " + folder + ", 2]\ntoggleOsc: showOscilloscope\nmissingAudioFilesAnswered: 2");
    moved.deleteRecursively();
}
} // namespace default_windows::test
