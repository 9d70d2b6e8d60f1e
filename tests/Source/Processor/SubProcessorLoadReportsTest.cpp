#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>

#include "ProcessorTestSupport.h"

#include <AudioTestLibraries.h>
#include <MessagePump.h>
#include <WaitLimit.h>

#include <CommonSource/Audio/LoadReportGate.h>
#include <gtest/gtest.h>
#include <vesk_core/utils/SystemErrorBuffer.h>
#include <vesk_plugin/common/ErrorMessageManager.h>
#include <vesk_plugin/toolkit/DialogTextLayout.h>
#include <vesk_plugin/toolkit/GenericDialog.h>

#include <functional>

namespace
{
using namespace sonaplex::audio::test;

struct Counter : vesk::VeskMessageHandler
{
    void handleMessage (const vesk::Msg&) override { ++count; }
    void handleRequest (const vesk::Msg&, void*) override {}
    int count = 0;
};

// Every record waiting in the process-wide error buffer, taken out of it.
std::vector<vesk::ErrorRecord> takeRecords()
{
    std::vector<vesk::ErrorRecord> records;
    auto* buffer = vesk::SystemErrorBuffer::getInstance();
    while (buffer != nullptr && buffer->getNumRecords() > 0)
    {
        records.push_back (buffer->getFirstRecord());
        buffer->removeRecord (records.back());
    }
    return records;
}

// Of the paths a report names, those its error dialog does not show in double quotes, whole on
// one line, from their first folder (or the "..." of a shortened start) to their last name, at
// the dialog's own text width and at a narrow one.
juce::StringArray pathsNotShownWhole (const vesk::ErrorRecord& record, const juce::StringArray& paths)
{
    vesk::GenericDialog dialog;
    dialog.addButton ("Ok");
    dialog.setSize (720, 625);
    dialog.setAttributedMessage (vesk::ErrorMessageManager::makeDialogText (record));
    juce::StringArray broken;
    for (const auto width : {(float) dialog.getTextComponent().getWidth(), 250.0f})
    {
        const auto fitted = vesk::DialogTextLayout::fitPaths (dialog.getTextComponent().getText(), width);
        juce::TextLayout layout;
        layout.createLayout (fitted, width);
        for (const auto& path : paths)
        {
            const auto first = "\"/" + path.fromFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("/", true, false);
            const auto last = "/" + juce::File (path).getFileName() + "\"";
            bool shown = false;
            for (const auto& line : layout)
            {
                const auto text = fitted.getText().substring (line.stringRange.getStart(), line.stringRange.getEnd()).replaceCharacter ((juce::juce_wchar) 0xa0, ' ');
                const auto from = juce::jmax (text.indexOf (first), text.indexOf ("\"..."));
                shown = shown || (from >= 0 && text.indexOf (from, last) > from && line.getLineBoundsX().getLength() <= width);
            }
            if (!shown)
                broken.add (path + " at " + juce::String (width));
        }
    }
    return broken;
}

bool noVoiceAwaits (Vesk_templateAudioProcessor& p)
{
    for (int v = 0; v < SonaplexProSubProcessor::numVoices; ++v)
        if (sonaplex::test::engineOf (p).getVoice (v).isAwaitingOutcome())
            return false;
    return true;
}
} // namespace

TEST (SubProcessorLoadReports, EachLibraryThatCannotBeLoadedIsOneDialogThatSaysWhatHappened)
{
    const auto root = getLibrariesFolder();
    const struct
    {
        const char* name;
        std::function<juce::String()> make;
        double hostRate;
        juce::StringArray said;                                     // in the one report, after "(line)"
        std::function<juce::StringArray (const juce::File&)> paths; // the paths it names, of the library's folder
    } cases[] = {
        {"a path too long to be one", [root]
         { return root.getChildFile (juce::String::repeatedString ("a long name/", 400)).getFullPathName(); },
         44100.0,
         {"/521] The library path is ", " bytes long, longer than any path can be"},
         [] (const juce::File&)
         { return juce::StringArray(); }},
        {"a library outside the libraries folder", [root]
         {
             const auto outside = root.getSiblingFile ("Kept Elsewhere");
             outside.deleteRecursively();
             copyOfRealLibrary ("Kept Elsewhere").moveFileTo (outside);
             return outside.getFullPathName(); },
         44100.0,
         {"/521] The library \"Kept Elsewhere\" is not loaded: its folder \"", "/Kept Elsewhere\" lies outside the libraries folder \""},
         [root] (const juce::File& library)
         { return juce::StringArray (library.getFullPathName(), root.getFullPathName()); }},
        {"a library without its database", [root]
         {
             const auto folder = copyOfRealLibrary ("Lost Database");
             databaseOf (folder).deleteFile();
             return folder.getFullPathName(); },
         44100.0,
         {"/162] The library \"Lost Database\" has no analysis data: \"", "Clustered_44100_256.db\" is missing, and no other database is in \""},
         [] (const juce::File& library)
         { return juce::StringArray (databaseOf (library).getFullPathName(), library.getFullPathName()); }},
        {"a database that is a folder", [root]
         {
             const auto folder = copyOfRealLibrary ("Folder For Database");
             databaseOf (folder).deleteFile();
             databaseOf (folder).createDirectory();
             return folder.getFullPathName(); },
         44100.0,
         {"/162] The library \"Folder For Database\" has no analysis data: \"", "Clustered_44100_256.db\" is a folder"},
         [] (const juce::File& library)
         { return juce::StringArray (databaseOf (library).getFullPathName(), library.getFullPathName()); }},
        {"a damaged database", [root]
         {
             const auto folder = copyOfRealLibrary ("Damaged Pages");
             databaseOf (folder).replaceWithText (juce::String::repeatedString ("not a database ", 400));
             return folder.getFullPathName(); },
         44100.0,
         {"/302] You tried to load a new library. We found the analysis data but couldn't read it"},
         [] (const juce::File& library)
         { return juce::StringArray (databaseOf (library).getFullPathName()); }},
        {"a library without data for the host's rate", [root]
         { return copyOfRealLibrary ("Made At 44100").getFullPathName(); },
         48000.0,
         {"/325] The library \"Made At 44100\" has no analysis data for 48000 Hz, the rate the host plays at: it has analysis data for 44100 Hz only."},
         [] (const juce::File&)
         { return juce::StringArray(); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = c.make();
        ASSERT_TRUE (path.isNotEmpty());
        Vesk_templateAudioProcessor processor;
        processor.prepareToPlay (c.hostRate, 256);
        Counter missingDatabaseWindow;
        processor.getRouter().addHandler (AppMessageId::showMissingDatabase, missingDatabaseWindow);
        takeRecordTexts();
        sonaplex::audio::LoadReportGate::shared().forget();

        // On all four voices, as a restored session names it; the blocks run meanwhile.
        sonaplex::test::restoreStateNamingLibrary (processor, path);
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        juce::StringArray records;
        std::vector<vesk::ErrorRecord> taken;
        const auto run = [&]
        {
            block.clear();
            processor.processBlock (block, midi);
            for (auto& record : takeRecords())
            {
                records.add (record.toReportText());
                taken.push_back (std::move (record));
            }
        };
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                {
                                                    run();
                                                    return !records.isEmpty() && noVoiceAwaits (processor); },
                                                sonaplex::test::waitLimitMs));
        sonaplex::test::pumpUntil ([&]
                                   {
                                       run();
                                       return false; },
                                   500);

        ASSERT_EQ (records.size(), 1) << records.joinIntoString ("\n");
        for (const auto& text : c.said)
            EXPECT_TRUE (records[0].contains (text)) << text << " not in: " << records[0];
        EXPECT_FALSE (records[0].contains ("has been deleted")) << records[0];
        const auto notShownWhole = pathsNotShownWhole (taken.front(), c.paths (juce::File (path)));
        EXPECT_TRUE (notShownWhole.isEmpty()) << notShownWhole.joinIntoString ("\n") << "\nnot shown whole in: " << records[0];
        EXPECT_FALSE (records[0].contains ("Something bad has happened")) << records[0];
        EXPECT_EQ (missingDatabaseWindow.count, 0);
        processor.getRouter().removeHandler (missingDatabaseWindow);
    }
}
