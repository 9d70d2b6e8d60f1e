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
        juce::StringArray said; // in the one report, after "(line)"
    } cases[] = {
        {"a path too long to be one", [root]
         { return root.getChildFile (juce::String::repeatedString ("a long name/", 400)).getFullPathName(); },
         44100.0,
         {"/521] The library path is ", " bytes long, longer than any path can be"}},
        {"a library outside the libraries folder", [root]
         {
             const auto outside = root.getSiblingFile ("Kept Elsewhere");
             outside.deleteRecursively();
             copyOfRealLibrary ("Kept Elsewhere").moveFileTo (outside);
             return outside.getFullPathName();
         },
         44100.0,
         {"/521] The library \"Kept Elsewhere\" is not loaded: its folder ", " lies outside the libraries folder "}},
        {"a library without its database", [root]
         {
             const auto folder = copyOfRealLibrary ("Lost Database");
             databaseOf (folder).deleteFile();
             return folder.getFullPathName();
         },
         44100.0,
         {"/162] The library \"Lost Database\" has no analysis data: ", "Clustered_44100_256.db is missing"}},
        {"a database that is a folder", [root]
         {
             const auto folder = copyOfRealLibrary ("Folder For Database");
             databaseOf (folder).deleteFile();
             databaseOf (folder).createDirectory();
             return folder.getFullPathName();
         },
         44100.0,
         {"/162] The library \"Folder For Database\" has no analysis data: ", "Clustered_44100_256.db is a folder"}},
        {"a damaged database", [root]
         {
             const auto folder = copyOfRealLibrary ("Damaged Pages");
             databaseOf (folder).replaceWithText (juce::String::repeatedString ("not a database ", 400));
             return folder.getFullPathName();
         },
         44100.0,
         {"/302] You tried to load a new library. We found the analysis data but couldn't read it"}},
        {"a library without data for the host's rate", [root]
         { return copyOfRealLibrary ("Made At 44100").getFullPathName(); },
         48000.0,
         {"/325] The library \"Made At 44100\" has no analysis data for 48000 Hz, the rate the host plays at: it has analysis data for 44100 Hz only."}},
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
        const auto run = [&]
        {
            block.clear();
            processor.processBlock (block, midi);
            records.addArray (takeRecordTexts());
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
        EXPECT_FALSE (records[0].contains ("Something bad has happened")) << records[0];
        EXPECT_EQ (missingDatabaseWindow.count, 0);
        processor.getRouter().removeHandler (missingDatabaseWindow);
    }
}
