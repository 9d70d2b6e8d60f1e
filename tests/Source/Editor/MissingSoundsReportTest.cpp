// A library whose sounds are deleted, cut short or moved, restored as a host restores a session:
// the real processor logs one line naming the library and the files, and the missing-files
// window names them in the editor, whether it was open from the start or opens later; the
// window shows nothing once the library loads, the voice has another library or the user
// answered it.

#include "EditorTestSupport.h"

#include <AudioTestLibraries.h>
#include <ProcessorTestSupport.h>

#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Default Windows/XciTessivSingleLibraryPathChanger.h>
#include <Source/Editor/PluginEditor.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>
#include <vesk_core/utils/ErrorLogWriter.h>

#include <functional>

namespace
{
using sonaplex::test::pumpUntil;
namespace audio_test = sonaplex::audio::test;

constexpr int numVoices = SonaplexProSubProcessor::numVoices;

/** A copy of the real library grown to numSounds sounds, each of them a file of its own in one
    media folder of the library's (so deleting, cutting or moving them leaves the real library
    whole); none on failure. */
juce::File libraryWithOwnSounds (const juce::String& name, int numSounds, const juce::File& media)
{
    const auto folder = audio_test::grownCopyOfRealLibrary (name, numSounds);
    if (folder == juce::File())
        return {};
    // The library would find its sounds in the source folder it names, whatever happens to them.
    folder.getChildFile (kNewSamplesPathFileName).deleteFile();
    media.deleteRecursively();
    media.createDirectory();
    const auto database = audio_test::databaseOf (folder);
    const auto rows = juce::StringArray::fromLines (audio_test::runSqlite (database, "SELECT fileURL FROM hashcodeTOfilename WHERE hashcodeInt != 1111111;").output.trim());
    for (const auto& row : rows)
        if (!juce::File (row).copyFileTo (media.getChildFile (juce::File (row).getFileName())))
            return {};
    const auto sql = "UPDATE hashcodeTOfilename SET fileURL = '" + media.getFullPathName().replace ("'", "''") + "/' || filename WHERE hashcodeInt != 1111111;";
    return audio_test::runSqlite (database, sql).exitCode == 0 ? folder : juce::File();
}

/** The names of a library's sounds as it lists them (its sounds with frames, by lower-cased name). */
juce::StringArray soundNamesOf (const juce::File& folder)
{
    return juce::StringArray::fromLines (audio_test::runSqlite (audio_test::databaseOf (folder),
                                                                "SELECT c.filename FROM hashcodeTOfilename c INNER JOIN (SELECT DISTINCT name FROM AllTablesSC) d ON c.hashcodeInt = d.name"
                                                                " WHERE c.hashcodeInt != 1111111 ORDER BY LOWER(c.filename), c.rowid;")
                                             .output.trim());
}

/** The log's lines that name the library. */
juce::StringArray logLinesNaming (const juce::String& libraryName)
{
    // Once the log's writer thread has written every record reported before.
    EXPECT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (sonaplex::test::waitLimitMs));
    juce::StringArray lines, naming;
    vesk::ErrorLogWriter::getLogFile().readLines (lines);
    for (const auto& line : lines)
        if (line.contains ("\"" + libraryName + "\""))
            naming.add (line);
    return naming;
}

/** The real processor (prepared, as a host runs it) and, while it is open, its editor. */
class MissingSoundsReportTest : public editor_test::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        const auto log = vesk::ErrorLogWriter::getLogFile();
        log.getParentDirectory().createDirectory();
        ASSERT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (sonaplex::test::waitLimitMs));
        ASSERT_TRUE (log.replaceWithText (""));
        vesk::ErrorLogWriter::resetWindow();
        processor = std::make_unique<Vesk_templateAudioProcessor>();
        editor_test::answerOpeningQuestions (*processor);
        processor->prepareToPlay (44100.0, 256);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        EXPECT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (sonaplex::test::waitLimitMs));
        vesk::ErrorLogWriter::getLogFile().deleteFile();
        EditorFixture::TearDown();
    }

    SonaplexProSubProcessor& engine() { return sonaplex::test::engineOf (*processor); }

    /** Opens a new editor (the previous one closed first); its missing-files window. */
    XciTessivSingleLibraryPathChanger& openEditor()
    {
        editor.reset();
        editor.reset (dynamic_cast<Vesk_templateAudioProcessorEditor*> (processor->createEditor()));
        changer = editor != nullptr ? editor_test::findControl<XciTessivSingleLibraryPathChanger> (*editor) : nullptr;
        EXPECT_NE (changer, nullptr);
        return *changer;
    }

    /** Runs the message loop and the host's blocks until the condition holds. */
    bool playUntil (const std::function<bool()>& condition)
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        return pumpUntil ([&]
                          {
                              block.clear();
                              processor->processBlock (block, midi);
                              return condition(); },
                          sonaplex::test::waitLimitMs);
    }

    /** Whether every voice keeps the library's missing files for the window. */
    bool everyVoiceKeepsMissingFiles()
    {
        for (int v = 0; v < numVoices; ++v)
            if (engine().getMissingAudioFiles().getFilesText (v).isEmpty() || engine().getVoice (v).isAwaitingOutcome())
                return false;
        return true;
    }

    /** Whether every voice plays a library it loaded. */
    bool everyVoiceLoaded()
    {
        for (int v = 0; v < numVoices; ++v)
            if (!engine().getVoice (v).isLibraryReady() || engine().getVoice (v).isAwaitingOutcome())
                return false;
        return true;
    }

    std::unique_ptr<Vesk_templateAudioProcessor> processor;
    std::unique_ptr<Vesk_templateAudioProcessorEditor> editor;
    XciTessivSingleLibraryPathChanger* changer = nullptr;
};

/** A library broken in one way, what its log line and window say of it, and how it is mended. */
struct Breakage
{
    const char* what;
    std::function<bool (const juce::StringArray& sounds, const juce::File& media)> breakIt;
    std::function<juce::String (const juce::StringArray& sounds)> files; // as the line and window name them
};

juce::String oneOf (const juce::String& name, const juce::StringArray& sounds)
{
    return name + " (1 of " + juce::String (sounds.size()) + " sounds)";
}

const Breakage breakages[] = {
    {"five sounds deleted", [] (const juce::StringArray& sounds, const juce::File& media)
     {
         for (const auto i : {1, 3, 4, 5, 6})
             if (!media.getChildFile (sounds[i]).deleteFile())
                 return false;
         return true; },
     [] (const juce::StringArray& sounds)
     { return sounds[1] + ", " + sounds[3] + ", " + sounds[4] + " and 2 more (5 of " + juce::String (sounds.size()) + " sounds)"; }},
    {"a sound cut to 10 bytes", [] (const juce::StringArray& sounds, const juce::File& media)
     { return media.getChildFile (sounds[2]).replaceWithText ("0123456789") && media.getChildFile (sounds[2]).getSize() == 10; },
     [] (const juce::StringArray& sounds)
     { return oneOf (sounds[2], sounds); }},
    {"the sounds folder moved", [] (const juce::StringArray&, const juce::File& media)
     {
         const auto moved = media.getSiblingFile (media.getFileName() + " moved");
         moved.deleteRecursively();
         return media.moveFileTo (moved); },
     [] (const juce::StringArray& sounds)
     { return sounds[0] + ", " + sounds[1] + ", " + sounds[2] + " and " + juce::String (sounds.size() - 3) + " more (" + juce::String (sounds.size()) + " of " + juce::String (sounds.size()) + " sounds)"; }},
};

/** The library made and broken; empty when that failed. */
struct BrokenLibrary
{
    juce::File folder, media;
    juce::String filesText;
};

BrokenLibrary makeBroken (const Breakage& breakage, const juce::String& name)
{
    BrokenLibrary made;
    made.media = getLibrariesFolder().getSiblingFile (name + " sounds");
    made.folder = libraryWithOwnSounds (name, 12, made.media);
    const auto sounds = made.folder != juce::File() ? soundNamesOf (made.folder) : juce::StringArray();
    if (sounds.size() < 7 || !breakage.breakIt (sounds, made.media))
        return {};
    made.filesText = breakage.files (sounds);
    return made;
}

juce::String logLineOf (const juce::String& libraryName, const juce::String& filesText)
{
    return "The library \"" + libraryName + "\" could not be loaded because audio files of it are missing or damaged: " + filesText + ".";
}
} // namespace

TEST_F (MissingSoundsReportTest, ASessionRestoredWithNoEditorLogsTheMissingSoundsAndAnEditorOpenedLaterNamesThem)
{
    for (const auto& breakage : breakages)
    {
        SCOPED_TRACE (breakage.what);
        // A library of its own each time: one the voices failed on is not read again unasked.
        const auto name = "Broken Kit " + juce::String ((int) (&breakage - breakages) + 1);
        const auto broken = makeBroken (breakage, name);
        ASSERT_TRUE (broken.filesText.isNotEmpty());
        ASSERT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (sonaplex::test::waitLimitMs));
        ASSERT_TRUE (vesk::ErrorLogWriter::getLogFile().replaceWithText (""));
        vesk::ErrorLogWriter::resetWindow();

        // All four voices name it, as a session restored with the editor closed does.
        sonaplex::test::restoreStateNamingLibrary (*processor, broken.folder.getFullPathName());
        ASSERT_TRUE (playUntil ([&]
                                { return everyVoiceKeepsMissingFiles(); }));

        // One line for the four voices, naming the library and the files; no error dialog waits.
        const auto lines = logLinesNaming (name);
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[0].endsWith (logLineOf (name, broken.filesText))) << lines[0];
        EXPECT_TRUE (lines[0].startsWith ("INFO")) << lines[0];
        const auto records = audio_test::takeRecordTexts();
        EXPECT_FALSE (records.joinIntoString ("\n").contains (name)) << records.joinIntoString ("\n");

        // The editor opened afterwards names them in the missing-files window, its one dialog.
        auto& window = openEditor();
        ASSERT_TRUE (window.isVisible());
        EXPECT_EQ (window.getLibraryName(), name);
        EXPECT_EQ (window.getVoiceText(), "0");
        EXPECT_EQ (window.getFilesText(), broken.filesText);
        EXPECT_TRUE (window.getMessageText().contains ("library are missing or damaged: " + broken.filesText + ".")) << window.getMessageText();
        EXPECT_LE (window.getMessageLayout().getHeight(), window.getMessageRoomHeight());
        EXPECT_LE (window.getMessageLayout().getWidth(), (float) window.getDialogArea().getWidth() - 50.0f);
        editor->getErrorDisplay().poll();
        EXPECT_TRUE (editor->getErrorDisplay().getCurrentRecord().isEmpty()) << editor->getErrorDisplay().getCurrentRecord().toReportText();

        // Still true, and not answered: the next editor shows it again.
        EXPECT_TRUE (openEditor().isVisible());
        EXPECT_EQ (logLinesNaming (name).size(), 1);

        editor.reset();
        broken.folder.deleteRecursively();
        broken.media.deleteRecursively();
        broken.media.getSiblingFile (broken.media.getFileName() + " moved").deleteRecursively();
    }
}

TEST_F (MissingSoundsReportTest, WithTheEditorOpenTheWindowNamesTheMissingSoundsAtOnceAndAnAnswerIsNotAskedAgain)
{
    const juce::String name ("Cut Kit");
    const auto broken = makeBroken (breakages[1], name);
    ASSERT_TRUE (broken.filesText.isNotEmpty());
    auto& window = openEditor();
    ASSERT_FALSE (window.isVisible());

    sonaplex::test::restoreStateNamingLibrary (*processor, broken.folder.getFullPathName());
    ASSERT_TRUE (playUntil ([&]
                            { return window.isVisible() && everyVoiceKeepsMissingFiles(); }));
    EXPECT_EQ (window.getLibraryName(), name);
    EXPECT_EQ (window.getFilesText(), broken.filesText);
    EXPECT_TRUE (window.getMessageText().contains (broken.filesText)) << window.getMessageText();
    const auto lines = logLinesNaming (name);
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].endsWith (logLineOf (name, broken.filesText))) << lines[0];
    editor->getErrorDisplay().poll();
    EXPECT_TRUE (editor->getErrorDisplay().getCurrentRecord().isEmpty()) << editor->getErrorDisplay().getCurrentRecord().toReportText();

    // "Later" answers it for every voice of the library: no editor asks again.
    window.getLaterButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return !window.isVisible(); },
                            sonaplex::test::waitLimitMs));
    for (int v = 0; v < numVoices; ++v)
        EXPECT_EQ (engine().getMissingAudioFiles().getFilesText (v), "") << v;
    auto& reopened = openEditor();
    EXPECT_FALSE (reopened.isVisible());
    EXPECT_EQ (logLinesNaming (name).size(), 1);

    // Read again by every voice (the session opened once more), the same files are no news: the
    // answer stands, as it must for a voice whose own read comes in after the click.
    sonaplex::test::restoreStateNamingLibrary (*processor, broken.folder.getFullPathName());
    for (int v = 0; v < numVoices; ++v)
        ASSERT_TRUE (engine().getVoice (v).isAwaitingOutcome()) << "voice " << v + 1 << " does not read its library again";
    ASSERT_TRUE (playUntil ([&]
                            {
                                for (int v = 0; v < numVoices; ++v)
                                    if (engine().getVoice (v).isAwaitingOutcome() || engine().getVoice (v).isLoaderBusy())
                                        return false;
                                return true; }));
    for (int v = 0; v < numVoices; ++v)
        engine().getVoice (v).deliverReports();
    EXPECT_FALSE (reopened.isVisible()) << "asked again about files the user answered";
    EXPECT_EQ (logLinesNaming (name).size(), 1);

    editor.reset();
    broken.folder.deleteRecursively();
    broken.media.deleteRecursively();
}

TEST_F (MissingSoundsReportTest, ALibraryPathSpelledAnotherWayNamesTheMissingSoundsAsItsPlainPathDoes)
{
    auto& window = openEditor();
    const std::function<juce::String (const juce::File&)> spellings[] = {
        [] (const juce::File& folder)
        { return folder.getFullPathName() + "/"; },
        [] (const juce::File& folder)
        { return folder.getParentDirectory().getFullPathName() + "//" + folder.getFileName(); },
        [] (const juce::File& folder)
        { return folder.getParentDirectory().getFullPathName() + "/./" + folder.getFileName() + "/."; },
    };

    for (const auto& spell : spellings)
    {
        // A library of its own each time: one the voices failed on is not read again unasked.
        const auto name = "Spelled Kit " + juce::String ((int) (&spell - spellings) + 1);
        const auto broken = makeBroken (breakages[1], name);
        ASSERT_TRUE (broken.filesText.isNotEmpty());
        const auto spelling = spell (broken.folder);
        SCOPED_TRACE (spelling);
        ASSERT_FALSE (window.isVisible());

        // The session keeps the path as it was written; the window and the log speak of the library.
        sonaplex::test::restoreStateNamingLibrary (*processor, spelling);
        ASSERT_TRUE (playUntil ([&]
                                { return window.isVisible() && everyVoiceKeepsMissingFiles(); }));
        EXPECT_EQ (window.getLibraryName(), name);
        EXPECT_EQ (window.getFilesText(), broken.filesText);
        EXPECT_EQ (logLinesNaming (name).size(), 1);

        // Another library for every voice: the window has nothing left to ask.
        window.getLaterButton().triggerClick();
        sonaplex::test::restoreStateNamingLibrary (*processor, audio_test::getRealLibrary().libraryFolder.getFullPathName());
        ASSERT_TRUE (playUntil ([&]
                                { return everyVoiceLoaded() && !window.isVisible(); }));
        broken.folder.deleteRecursively();
        broken.media.deleteRecursively();
    }
    editor.reset();
}

TEST_F (MissingSoundsReportTest, TheMissingSoundsAreNotShownOnceTheLibraryLoadsOrTheVoicesHaveAnother)
{
    const auto& real = audio_test::getRealLibrary();
    ASSERT_TRUE (real.libraryFolder.isDirectory());

    const struct
    {
        const char* what;
        std::function<void (Vesk_templateAudioProcessor&, const BrokenLibrary&)> mend;
    } cases[] = {
        {"the sounds folder put back and each voice's library chosen again", [] (Vesk_templateAudioProcessor& p, const BrokenLibrary& broken)
         {
             ASSERT_TRUE (broken.media.getSiblingFile (broken.media.getFileName() + " moved").moveFileTo (broken.media));
             auto& router = p.getRouter();
             for (int v = 0; v < numVoices; ++v)
                 router.sendMessage ({router.getMessageId (kChooseVoiceLibraryAgainKey), v});
         }},
        {"another library for every voice", [&real] (Vesk_templateAudioProcessor& p, const BrokenLibrary&)
         { sonaplex::test::restoreStateNamingLibrary (p, real.libraryFolder.getFullPathName()); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto name = "Moved Kit " + juce::String ((int) (&c - cases) + 1);
        const auto broken = makeBroken (breakages[2], name);
        ASSERT_TRUE (broken.filesText.isNotEmpty());
        sonaplex::test::restoreStateNamingLibrary (*processor, broken.folder.getFullPathName());
        ASSERT_TRUE (playUntil ([&]
                                { return everyVoiceKeepsMissingFiles(); }));
        EXPECT_TRUE (openEditor().isVisible());
        editor.reset();

        c.mend (*processor, broken);
        ASSERT_TRUE (playUntil ([&]
                                { return everyVoiceLoaded(); }));
        for (int v = 0; v < numVoices; ++v)
            EXPECT_EQ (engine().getMissingAudioFiles().getFilesText (v), "") << v;
        EXPECT_FALSE (openEditor().isVisible());

        editor.reset();
        broken.folder.deleteRecursively();
        broken.media.deleteRecursively();
        broken.media.getSiblingFile (broken.media.getFileName() + " moved").deleteRecursively();
    }
}

TEST_F (MissingSoundsReportTest, ADamagedDatabaseIsOneLineInTheLogWithTheEditorOpen)
{
    // The library view lists the sounds of the library the voices read; a database it cannot list
    // is the voices' failure to tell, once.
    const juce::String name ("Damaged Listing Kit");
    const auto folder = audio_test::copyOfRealLibrary (name);
    ASSERT_TRUE (audio_test::databaseOf (folder).replaceWithText (juce::String::repeatedString ("not a database ", 400)));
    openEditor();

    sonaplex::test::restoreStateNamingLibrary (*processor, folder.getFullPathName());
    ASSERT_TRUE (playUntil ([&]
                            {
                                for (int v = 0; v < numVoices; ++v)
                                    if (engine().getVoice (v).isAwaitingOutcome() || engine().getVoice (v).getNumLoadsFinished() == 0 || engine().getVoice (v).isLoaderBusy())
                                        return false;
                                return !logLinesNaming (name).isEmpty(); }));
    juce::StringArray lines, naming;
    ASSERT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (sonaplex::test::waitLimitMs));
    vesk::ErrorLogWriter::getLogFile().readLines (lines);
    for (const auto& line : lines)
        if (line.contains (name))
            naming.add (line);
    ASSERT_EQ (naming.size(), 1) << naming.joinIntoString ("\n");
    EXPECT_TRUE (naming[0].contains ("(302)")) << naming[0];

    editor.reset();
    folder.deleteRecursively();
}

TEST_F (MissingSoundsReportTest, ALibraryWhoseFirstSoundIsGoneIsOneLineInTheLogWithTheEditorOpenOnFourVoicesAndTwoInstances)
{
    // The library view of each voice lists the library's sounds and shows the first: one that is
    // gone is part of the library's missing sounds, told in their one line, not once more per view.
    const juce::String name ("First Gone Kit");
    BrokenLibrary broken;
    broken.media = getLibrariesFolder().getSiblingFile (name + " sounds");
    broken.folder = libraryWithOwnSounds (name, 12, broken.media);
    const auto sounds = broken.folder != juce::File() ? soundNamesOf (broken.folder) : juce::StringArray();
    ASSERT_GE (sounds.size(), 7);
    ASSERT_TRUE (broken.media.getChildFile (sounds[0]).deleteFile());
    auto& window = openEditor();
    Vesk_templateAudioProcessor second;
    editor_test::answerOpeningQuestions (second);
    second.prepareToPlay (44100.0, 256);
    std::unique_ptr<juce::AudioProcessorEditor> secondEditor (second.createEditor());

    sonaplex::test::restoreStateNamingLibrary (*processor, broken.folder.getFullPathName());
    sonaplex::test::restoreStateNamingLibrary (second, broken.folder.getFullPathName());
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    ASSERT_TRUE (playUntil ([&]
                            {
                                block.clear();
                                second.processBlock (block, midi);
                                return window.isVisible() && everyVoiceKeepsMissingFiles(); }));
    // The views list the sounds and show the first as their voices' reports come in: whatever
    // else is written comes within a few report rounds (no event says that nothing more comes).
    pumpUntil ([&]
               {
                   block.clear();
                   processor->processBlock (block, midi);
                   second.processBlock (block, midi);
                   return false; },
               1500);
    juce::StringArray written, lines;
    ASSERT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (sonaplex::test::waitLimitMs));
    vesk::ErrorLogWriter::getLogFile().readLines (written);
    for (const auto& line : written)
        if (line.contains (" - "))
            lines.add (line);
    ASSERT_EQ (lines.size(), 1) << written.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].endsWith (logLineOf (name, sounds[0] + " (1 of " + juce::String (sounds.size()) + " sounds)"))) << lines[0];

    secondEditor.reset();
    editor.reset();
    broken.folder.deleteRecursively();
    broken.media.deleteRecursively();
}
