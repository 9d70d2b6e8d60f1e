#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/DialogFolders.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>

#include "ProcessorTestSupport.h"

#include <AudioTestLibraries.h>
#include <MessagePump.h>
#include <WaitLimit.h>

#include <CommonSource/Audio/Library/FindRegistry.h>
#include <CommonSource/Audio/Library/LoadFailureRecord.h>
#include <gtest/gtest.h>
#include <vesk_core/utils/SystemErrorBuffer.h>
#include <vesk_plugin/common/ErrorMessageManager.h>
#include <vesk_plugin/toolkit/DialogTextLayout.h>
#include <vesk_plugin/toolkit/GenericDialog.h>

#include <cstring>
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

// Where a name stands in a shown path as a whole folder or as its last name (-1: nowhere).
int indexOfName (const juce::String& shown, const juce::String& name)
{
    const auto inside = shown.indexOf ("/" + name + "/");
    if (inside >= 0)
        return inside;
    return shown.endsWith ("/" + name) ? shown.length() - name.length() - 1 : -1;
}

// What is wrong with how the report's error dialog shows the paths it names (in double quotes,
// in order), with the plug-in's folders, at the dialog's own text width and at a narrow one: each
// line of a path must stand on one line inside the width, going on to the next only after a
// separator; each path from its first folder, "~" or the "..." of a shortened start, with the
// name of the library it lies in whole, and its last name whole at the dialog's width; two paths
// must show the names where they part after a common start shortened alike.
juce::StringArray pathProblems (const vesk::ErrorRecord& record, const juce::StringArray& paths, const juce::String& library)
{
    vesk::GenericDialog dialog;
    dialog.addButton ("Ok");
    dialog.setSize (720, 625);
    dialog.getTextComponent().setPathFolders (getDialogPathFolders());
    dialog.setAttributedMessage (vesk::ErrorMessageManager::makeDialogText (record));
    juce::StringArray problems;
    const auto dialogWidth = (float) dialog.getTextComponent().getWidth();
    for (const auto width : {dialogWidth, 250.0f})
    {
        const auto fitted = vesk::DialogTextLayout::fitPaths (dialog.getTextComponent().getText(), width, dialog.getTextComponent().getPathFolders());
        juce::TextLayout layout;
        layout.createLayout (fitted, width);
        const auto all = fitted.getText();
        juce::StringArray shown;
        for (auto open = all.indexOfChar ('"'); open >= 0;)
        {
            const auto close = all.indexOfChar (open + 1, '"');
            if (close < 0)
                break;
            const auto inside = all.substring (open + 1, close).replaceCharacter ((juce::juce_wchar) 0xa0, ' ');
            if (inside.containsChar ('/'))
            {
                shown.add (inside.removeCharacters ("\n"));
                auto from = open + 1;
                for (const auto& part : juce::StringArray::fromTokens (inside, "\n", ""))
                {
                    const auto to = from + part.length();
                    auto isOnOneLine = false;
                    for (const auto& line : layout)
                        isOnOneLine = isOnOneLine || (line.stringRange.contains (from) && line.stringRange.getEnd() >= to && line.getLineBoundsX().getLength() <= width);
                    if (!isOnOneLine || (to < close && !part.endsWithChar ('/')))
                        problems.add ("a line not whole on one line inside " + juce::String (width) + ", or not ending in a separator: " + part);
                    from = to + 1;
                }
            }
            open = all.indexOfChar (close + 1, '"');
        }
        if (shown.size() != paths.size())
        {
            problems.add (juce::String (shown.size()) + " paths shown at " + juce::String (width) + ": " + shown.joinIntoString (" | "));
            continue;
        }
        std::vector<juce::StringArray> names;
        for (int i = 0; i < paths.size(); ++i)
        {
            names.emplace_back (juce::StringArray::fromTokens (paths[i].substring (1), "/", ""));
            const auto& path = shown[i];
            const auto& last = names.back()[names.back().size() - 1];
            if (!path.startsWith ("/" + names.back()[0] + "/") && !path.startsWith ("~/") && !path.startsWith (vesk::DialogTextLayout::ellipsis + "/"))
                problems.add ("start lost at " + juce::String (width) + ": " + path);
            if (paths[i].contains ("/" + library + "/") && indexOfName (path, library) < 0)
                problems.add ("library not whole at " + juce::String (width) + ": " + path);
            if (width == dialogWidth && indexOfName (path, last) < 0)
                problems.add ("last name not whole at " + juce::String (width) + ": " + path);
        }
        if (paths.size() == 2)
        {
            int common = 0;
            while (common < names[0].size() && common < names[1].size() && names[0][common] == names[1][common])
                ++common;
            // A path that ends where the other goes on is the other's shown start.
            const auto ended = common == names[0].size() ? 0 : (common == names[1].size() ? 1 : -1);
            auto parts = ended >= 0 ? shown[1 - ended].startsWith (shown[ended] + "/") : false;
            if (ended < 0)
            {
                const auto at0 = indexOfName (shown[0], names[0][common]), at1 = indexOfName (shown[1], names[1][common]);
                parts = at0 >= 0 && at1 >= 0 && shown[0].substring (0, at0) == shown[1].substring (0, at1);
            }
            if (!parts)
                problems.add ("the paths do not part visibly at " + juce::String (width) + ": " + shown.joinIntoString (" | "));
        }
    }
    return problems;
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
        juce::String library;                                       // the library it names ("" for none)
    } cases[] = {
        {"a path too long to be one", [root]
         { return root.getChildFile (juce::String::repeatedString ("a long name/", 400)).getFullPathName(); },
         44100.0,
         {"/521] The library path is ", " bytes long, longer than any path can be"},
         [] (const juce::File&)
         { return juce::StringArray(); },
         ""},
        {"a library outside the libraries folder", [root]
         {
             const auto outside = root.getSiblingFile ("Kept Elsewhere");
             outside.deleteRecursively();
             copyOfRealLibrary ("Kept Elsewhere").moveFileTo (outside);
             return outside.getFullPathName(); },
         44100.0,
         {"/521] The library \"Kept Elsewhere\" is not loaded: its folder \"", "/Kept Elsewhere\" lies outside the libraries folder \""},
         [root] (const juce::File& library)
         { return juce::StringArray (library.getFullPathName(), root.getFullPathName()); },
         "Kept Elsewhere"},
        {"a library that is gone", [root]
         {
             root.getChildFile ("Gone Away").deleteRecursively();
             return root.getChildFile ("Gone Away").getFullPathName(); },
         44100.0,
         {"/521] The library \"Gone Away\" has been deleted. Please re-install it, select a different one or contact "},
         [] (const juce::File&)
         { return juce::StringArray(); },
         "Gone Away"},
        {"a library without its database", [root]
         {
             const auto folder = copyOfRealLibrary ("Lost Database");
             databaseOf (folder).deleteFile();
             return folder.getFullPathName(); },
         44100.0,
         {"/162] The library \"Lost Database\" has no analysis data: \"", "Clustered_44100_256.db\" is missing, and no other database is in \""},
         [] (const juce::File& library)
         { return juce::StringArray (databaseOf (library).getFullPathName(), library.getFullPathName()); },
         "Lost Database"},
        {"a database that is a folder", [root]
         {
             const auto folder = copyOfRealLibrary ("Folder For Database");
             databaseOf (folder).deleteFile();
             databaseOf (folder).createDirectory();
             return folder.getFullPathName(); },
         44100.0,
         {"/162] The library \"Folder For Database\" has no analysis data: \"", "Clustered_44100_256.db\" is a folder"},
         [] (const juce::File& library)
         { return juce::StringArray (databaseOf (library).getFullPathName(), library.getFullPathName()); },
         "Folder For Database"},
        {"a damaged database", [root]
         {
             const auto folder = copyOfRealLibrary ("Damaged Pages");
             databaseOf (folder).replaceWithText (juce::String::repeatedString ("not a database ", 400));
             return folder.getFullPathName(); },
         44100.0,
         {"/302] The library \"Damaged Pages\" could not be loaded: its analysis data is there but cannot be read ("},
         [] (const juce::File& library)
         { return juce::StringArray (databaseOf (library).getFullPathName()); },
         "Damaged Pages"},
        {"a library without data for the host's rate", [root]
         { return copyOfRealLibrary ("Made At 44100").getFullPathName(); },
         48000.0,
         {"/325] The library \"Made At 44100\" has no analysis data for 48000 Hz, the rate the host plays at: it has analysis data for 44100 Hz only."},
         [] (const juce::File&)
         { return juce::StringArray(); },
         "Made At 44100"},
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
        sonaplex::audio::LoadFailureRecord::shared().forget();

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
        if (!c.said.joinIntoString (" ").contains ("has been deleted"))
        {
            EXPECT_FALSE (records[0].contains ("has been deleted")) << records[0];
        }
        // The dialog says which library, and shows the paths it names as said above.
        if (c.library.isNotEmpty())
        {
            EXPECT_TRUE (records[0].contains ("The library \"" + c.library + "\" ")) << records[0];
        }
        const auto problems = pathProblems (taken.front(), c.paths (juce::File (path)), c.library);
        EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n") << "\nin: " << records[0];
        EXPECT_FALSE (records[0].contains ("Something bad has happened")) << records[0];
        EXPECT_EQ (missingDatabaseWindow.count, 0);
        processor.getRouter().removeHandler (missingDatabaseWindow);
    }
}

TEST (SubProcessorLoadReports, FindReachesEveryInstancesVoicesNamingTheLibraryItMendedAndNoneNamingAnotherOfItsName)
{
    // A library whose sound moved away, named on every voice of two instances; a library of the
    // same name in a folder below the libraries folder (another library, its sound missing too),
    // named on every voice of a third. The first instance's editor finds the sound: the voices
    // of the first two read their library again and play it; the third's are not read again.
    const auto root = getLibrariesFolder();
    const juce::String name ("Found For Every Instance");
    const auto media = root.getSiblingFile ("media found for every instance");
    const auto found = root.getSiblingFile ("sounds found for every instance");
    media.deleteRecursively();
    found.deleteRecursively();
    ASSERT_TRUE (getRealLibrary().mediaFolder.copyDirectoryTo (media));
    ASSERT_NE (buildLibrary (media, name, root), juce::File());
    ASSERT_TRUE (found.createDirectory());
    ASSERT_TRUE (media.getChildFile ("loop_amen.wav").moveFileTo (found.getChildFile ("loop_amen.wav")));
    const auto library = root.getChildFile (name);
    const auto namesake = root.getChildFile ("Namesakes of Found").getChildFile (name);
    namesake.getParentDirectory().deleteRecursively();
    ASSERT_TRUE (namesake.getParentDirectory().createDirectory());
    ASSERT_TRUE (library.copyDirectoryTo (namesake));
    sonaplex::audio::LoadFailureRecord::shared().forget();

    const juce::String paths[] = {library.getFullPathName(), library.getFullPathName(), namesake.getFullPathName()};
    std::vector<std::unique_ptr<Vesk_templateAudioProcessor>> instances;
    std::vector<std::unique_ptr<Counter>> readsAgain;
    for (const auto& path : paths)
    {
        instances.push_back (std::make_unique<Vesk_templateAudioProcessor>());
        auto& processor = *instances.back();
        processor.prepareToPlay (44100.0, 256);
        readsAgain.push_back (std::make_unique<Counter>());
        processor.getRouter().addHandler (processor.getRouter().getMessageId (kVoiceLibraryReadAgainKey), *readsAgain.back());
        sonaplex::test::restoreStateNamingLibrary (processor, path);
    }
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    const auto run = [&]
    {
        for (auto& processor : instances)
        {
            block.clear();
            processor->processBlock (block, midi);
        }
    };
    const auto allPlaying = [] (Vesk_templateAudioProcessor& p)
    {
        for (int v = 0; v < SonaplexProSubProcessor::numVoices; ++v)
            if (sonaplex::test::engineOf (p).getVoice (v).getState() != sonaplex::audio::TessivDSP::playing)
                return false;
        return true;
    };
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                run();
                                                for (auto& processor : instances)
                                                    if (!noVoiceAwaits (*processor))
                                                        return false;
                                                return !sonaplex::test::engineOf (*instances[0]).getMissingAudioFiles().getFilesText (0).isEmpty()
                                                       && !sonaplex::test::engineOf (*instances[2]).getMissingAudioFiles().getFilesText (0).isEmpty(); },
                                            sonaplex::test::waitLimitMs));

    // Find: the sound's folder stored, then the news the library view sends.
    ASSERT_TRUE (library.getChildFile ("NewSamplesPath.txt").replaceWithText (found.getFullPathName()));
    auto& router = instances[0]->getRouter();
    router.sendMessage ({router.getMessageId (kLibrarySoundsFoundKey), name});

    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                run();
                                                return allPlaying (*instances[0]) && allPlaying (*instances[1]); },
                                            sonaplex::test::waitLimitMs));
    sonaplex::test::pumpUntil ([&]
                               {
                                   run();
                                   return false; },
                               500);
    EXPECT_EQ (readsAgain[0]->count, SonaplexProSubProcessor::numVoices);
    EXPECT_EQ (readsAgain[1]->count, SonaplexProSubProcessor::numVoices);
    EXPECT_EQ (readsAgain[2]->count, 0) << "another library of the same name was read again";
    for (int v = 0; v < SonaplexProSubProcessor::numVoices; ++v)
        EXPECT_NE (sonaplex::test::engineOf (*instances[2]).getVoice (v).getState(), sonaplex::audio::TessivDSP::playing);

    for (size_t i = 0; i < instances.size(); ++i)
        instances[i]->getRouter().removeHandler (*readsAgain[i]);
    instances.clear();
    namesake.getParentDirectory().deleteRecursively();
}

TEST (SubProcessorLoadReports, ASoundChangedInPlaceIsToldAsChangedWithTheRebuildAndOffersNoFindWhileAMissingOneStillDoes)
{
    // A library whose sound was normalised in place (same name, other bytes), and one whose sound
    // moved away: the first is one dialog naming the changed sound and the rebuild that mends it,
    // with no missing-files window (Find cannot mend it); the second is still that window.
    const auto root = getLibrariesFolder();
    const struct
    {
        const char* name;
        bool isChanged;
    } cases[] = {{"Changed In Place", true}, {"Moved Away", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::String name (c.name);
        const auto media = root.getSiblingFile ("media of " + name);
        media.deleteRecursively();
        ASSERT_TRUE (getRealLibrary().mediaFolder.copyDirectoryTo (media));
        ASSERT_NE (buildLibrary (media, name, root), juce::File());
        const auto sound = media.getChildFile ("loop_amen.wav");
        if (c.isChanged)
        {
            double rate = 0.0;
            auto samples = readAudio (sound, rate);
            ASSERT_GT (samples.getNumSamples(), 0);
            samples.applyGain (0.5f);
            ASSERT_TRUE (sound.deleteFile());
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (sound.createOutputStream().release(), rate, 1, 24, {}, 0));
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
        }
        else
        {
            ASSERT_TRUE (sound.moveFileTo (media.getSiblingFile ("moved sound of " + name + ".wav")));
        }
        sonaplex::audio::LoadFailureRecord::shared().forget();
        takeRecordTexts();

        Vesk_templateAudioProcessor processor;
        processor.prepareToPlay (44100.0, 256);
        Counter missingFilesWindow;
        processor.getRouter().addHandler (AppMessageId::missingAudioFiles, missingFilesWindow);
        sonaplex::test::restoreStateNamingLibrary (processor, root.getChildFile (name).getFullPathName());
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        juce::StringArray records;
        const auto run = [&]
        {
            block.clear();
            processor.processBlock (block, midi);
            for (auto& record : takeRecords())
                records.add (record.toReportText());
        };
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                {
                                                    run();
                                                    return (!records.isEmpty() || missingFilesWindow.count > 0) && noVoiceAwaits (processor); },
                                                sonaplex::test::waitLimitMs));
        sonaplex::test::pumpUntil ([&]
                                   {
                                       run();
                                       return false; },
                                   500);
        // A dialog for the changed sound; for the missing one, the window is its one dialog.
        ASSERT_EQ (records.size(), c.isChanged ? 1 : 0) << records.joinIntoString ("\n");
        auto& engine = sonaplex::test::engineOf (processor);
        if (c.isChanged)
        {
            EXPECT_TRUE (records[0].contains ("/527] The library \"Changed In Place\" could not be loaded because a sound of it changed since the library was built: loop_amen.wav (1 of ")) << records[0];
            EXPECT_TRUE (records[0].contains (" sounds). Build the library again in Corpusmaker from its sounds as they are now to play them.")) << records[0];
            EXPECT_FALSE (records[0].contains ("missing")) << records[0];
            EXPECT_EQ (missingFilesWindow.count, 0) << "Find offered for a sound that is there";
            for (int v = 0; v < SonaplexProSubProcessor::numVoices; ++v)
                EXPECT_TRUE (engine.getMissingAudioFiles().getFilesText (v).isEmpty());
        }
        else
        {
            EXPECT_GT (missingFilesWindow.count, 0);
            EXPECT_FALSE (engine.getMissingAudioFiles().getFilesText (0).isEmpty());
        }
        for (int v = 0; v < SonaplexProSubProcessor::numVoices; ++v)
            EXPECT_NE (engine.getVoice (v).getState(), sonaplex::audio::TessivDSP::playing);
        processor.getRouter().removeHandler (missingFilesWindow);
    }
}

namespace
{
// The file with a tag chunk added after its sound, as a tag editor writes one: the sound is as it was.
bool addTags (const juce::File& wav)
{
    juce::MemoryBlock bytes;
    if (!wav.loadFileAsData (bytes) || bytes.getSize() < 12 || (bytes.getSize() & 1) != 0)
        return false;
    const char tags[] = {'L', 'I', 'S', 'T', 16, 0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'A', 'R', 'T', 4, 0, 0, 0, 'm', 'e', '!', 0};
    bytes.append (tags, sizeof (tags));
    const auto riff = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (bytes.getSize() - 8));
    std::memcpy (static_cast<char*> (bytes.getData()) + 4, &riff, 4);
    return wav.replaceWithData (bytes.getData(), bytes.getSize());
}

// sox makes the file anew from itself with these options (output format) and effects.
bool soxInPlace (const juce::File& file, const juce::StringArray& options, const juce::StringArray& effects = {})
{
    const auto made = file.getSiblingFile ("made by sox");
    juce::StringArray arguments{"sox", "-R", file.getFullPathName()};
    arguments.addArray (options);
    arguments.add (made.getFullPathName());
    arguments.addArray (effects);
    return runProcess (arguments).exitCode == 0 && made.moveFileTo (file);
}
} // namespace

TEST (SubProcessorLoadReports, EachKindOfChangeToASoundFileIsToldAsWhatItIs)
{
    // A library's sound changed after the build, each way a file changes: one that still holds
    // its bytes plays; one that reads whole but holds another sound is told as changed, with the
    // rebuild as its remedy and no Find; one that can no longer be read whole is damaged, and the
    // missing-files window offers Find, whose whole copy elsewhere mends it.
    enum class Told
    {
        plays,
        changed,
        damaged
    };
    const struct
    {
        const char* change;
        std::function<bool (const juce::File&)> apply;
        Told told;
    } cases[] = {
        {"touched", [] (const juce::File& f)
         { return f.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1)); },
         Told::plays},
        {"tags rewritten", addTags, Told::changed},
        {"re-encoded", [] (const juce::File& f)
         { return soxInPlace (f, {"-t", "wav", "-b", "24"}); },
         Told::changed},
        {"normalised", [] (const juce::File& f)
         { return soxInPlace (f, {"-t", "wav"}, {"gain", "-n", "-3"}); },
         Told::changed},
        {"cut short", [] (const juce::File& f)
         {
             // As a copy interrupted leaves it: the header still claims the whole sound.
             juce::MemoryBlock bytes;
             return f.loadFileAsData (bytes) && f.replaceWithData (bytes.getData(), bytes.getSize() / 2);
         },
         Told::damaged},
        {"emptied", [] (const juce::File& f)
         { return f.deleteFile() && f.create(); },
         Told::damaged},
        {"replaced by another format", [] (const juce::File& f)
         { return soxInPlace (f, {"-t", "aiff"}); },
         Told::changed},
    };

    const auto root = getLibrariesFolder();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        const auto name = "Sound " + juce::String (c.change).replace (" ", "-");
        const auto media = root.getSiblingFile ("media of " + name);
        media.deleteRecursively();
        ASSERT_TRUE (getRealLibrary().mediaFolder.copyDirectoryTo (media));
        ASSERT_NE (buildLibrary (media, name, root), juce::File());
        ASSERT_TRUE (c.apply (media.getChildFile ("loop_amen.wav")));
        sonaplex::audio::LoadFailureRecord::shared().forget();
        takeRecordTexts();

        Vesk_templateAudioProcessor processor;
        processor.prepareToPlay (44100.0, 256);
        Counter missingFilesWindow;
        processor.getRouter().addHandler (AppMessageId::missingAudioFiles, missingFilesWindow);
        sonaplex::test::restoreStateNamingLibrary (processor, root.getChildFile (name).getFullPathName());
        auto& engine = sonaplex::test::engineOf (processor);
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        juce::StringArray records;
        const auto run = [&]
        {
            block.clear();
            processor.processBlock (block, midi);
            for (auto& record : takeRecords())
                records.add (record.toReportText());
        };
        const auto playing = [&]
        {
            for (int v = 0; v < SonaplexProSubProcessor::numVoices; ++v)
                if (engine.getVoice (v).getState() != sonaplex::audio::TessivDSP::playing)
                    return false;
            return true;
        };
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                {
                                                    run();
                                                    return noVoiceAwaits (processor) && (playing() || !records.isEmpty() || missingFilesWindow.count > 0); },
                                                sonaplex::test::waitLimitMs));
        // Anything else it would tell comes within a moment.
        sonaplex::test::pumpUntil ([&]
                                   {
                                       run();
                                       return false; },
                                   500);

        const auto allRecords = records.joinIntoString ("\n");
        switch (c.told)
        {
            case Told::plays:
                EXPECT_TRUE (playing());
                EXPECT_TRUE (records.isEmpty()) << allRecords;
                EXPECT_EQ (missingFilesWindow.count, 0);
                break;
            case Told::changed:
                EXPECT_FALSE (playing());
                ASSERT_EQ (records.size(), 1) << allRecords;
                EXPECT_TRUE (records[0].contains ("/527] The library \"" + name + "\" could not be loaded because a sound of it changed since the library was built: loop_amen.wav (1 of ")) << allRecords;
                EXPECT_TRUE (records[0].contains ("Build the library again in Corpusmaker")) << allRecords;
                EXPECT_EQ (missingFilesWindow.count, 0) << "Find offered for a sound that only a rebuild mends";
                break;
            case Told::damaged:
                EXPECT_FALSE (playing());
                EXPECT_TRUE (records.isEmpty()) << allRecords;
                EXPECT_GT (missingFilesWindow.count, 0) << "no Find offered for a damaged sound";
                EXPECT_TRUE (engine.getMissingAudioFiles().getFilesText (0).contains ("loop_amen.wav")) << engine.getMissingAudioFiles().getFilesText (0);
                break;
        }
        processor.getRouter().removeHandler (missingFilesWindow);
    }
}

TEST (SubProcessorLoadReports, AMissingFilesWindowGoesOnceALaterReadFindsTheSoundPutBackChanged)
{
    // A sound moved away: the missing-files window offers Find. The user puts it back trimmed,
    // under its name, and chooses the library again: the read finds it changed, which Find cannot
    // mend, so the window goes and no voice keeps it missing; the changed sound is the dialog.
    const auto root = getLibrariesFolder();
    const juce::String name ("Put Back Changed");
    const auto media = root.getSiblingFile ("media of " + name);
    media.deleteRecursively();
    ASSERT_TRUE (getRealLibrary().mediaFolder.copyDirectoryTo (media));
    ASSERT_NE (buildLibrary (media, name, root), juce::File());
    const auto sound = media.getChildFile ("loop_amen.wav");
    const auto away = media.getSiblingFile ("moved sound of " + name + ".wav");
    away.deleteFile();
    ASSERT_TRUE (sound.moveFileTo (away));
    sonaplex::audio::LoadFailureRecord::shared().forget();
    takeRecordTexts();

    Vesk_templateAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    struct Window : vesk::VeskMessageHandler
    {
        void handleMessage (const vesk::Msg& m) override { payloads.add (juce::JSON::toString (m.value, true)); }
        void handleRequest (const vesk::Msg&, void*) override {}
        juce::StringArray payloads;
    } window;
    processor.getRouter().addHandler (AppMessageId::missingAudioFiles, window);
    sonaplex::test::restoreStateNamingLibrary (processor, root.getChildFile (name).getFullPathName());
    auto& engine = sonaplex::test::engineOf (processor);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    juce::StringArray records;
    const auto run = [&]
    {
        block.clear();
        processor.processBlock (block, midi);
        for (auto& record : takeRecords())
            records.add (record.toReportText());
    };
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                run();
                                                return !window.payloads.isEmpty() && noVoiceAwaits (processor); },
                                            sonaplex::test::waitLimitMs));
    ASSERT_TRUE (window.payloads[0].startsWith ("[true")) << window.payloads[0];
    ASSERT_TRUE (engine.getMissingAudioFiles().getFilesText (0).contains ("loop_amen.wav"));

    {
        double rate = 0.0;
        auto samples = readAudio (away, rate);
        ASSERT_GT (samples.getNumSamples(), 0);
        samples.applyGain (0.5f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (sound.createOutputStream().release(), rate, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
    }
    window.payloads.clear();
    records.clear();
    for (int v = 0; v < SonaplexProSubProcessor::numVoices; ++v)
        engine.getVoice (v).chooseLibraryAgain();

    const auto isHidden = [&]
    {
        for (const auto& payload : window.payloads)
            if (payload.startsWith ("[false, \"" + name + "\","))
                return true;
        return false;
    };
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                run();
                                                return isHidden() && !records.isEmpty() && noVoiceAwaits (processor); },
                                            sonaplex::test::waitLimitMs))
        << window.payloads.joinIntoString ("\n") << "\n"
        << records.joinIntoString ("\n");
    for (const auto& payload : window.payloads)
        EXPECT_FALSE (payload.startsWith ("[true")) << "Find offered again for a sound that is there: " << payload;
    for (int v = 0; v < SonaplexProSubProcessor::numVoices; ++v)
        EXPECT_TRUE (engine.getMissingAudioFiles().getFilesText (v).isEmpty()) << v;
    ASSERT_EQ (records.size(), 1) << records.joinIntoString ("\n");
    EXPECT_TRUE (records[0].contains ("/527] The library \"" + name + "\" could not be loaded because a sound of it changed since the library was built: loop_amen.wav")) << records[0];
    processor.getRouter().removeHandler (window);
}

TEST (SubProcessorLoadReports, FindsNewsReachesNoVoiceOfAnInstanceTheHostHasClosed)
{
    // Two instances name a library whose sound moved away; the host deletes the second, whose
    // engine the message thread destroys a turn later. Find's news told meanwhile reads the
    // library again on the open instance's voices, and on none of the closed one's.
    const auto root = getLibrariesFolder();
    const juce::String name ("Found After A Close");
    const auto media = root.getSiblingFile ("media found after a close");
    const auto found = root.getSiblingFile ("sounds found after a close");
    media.deleteRecursively();
    found.deleteRecursively();
    ASSERT_TRUE (getRealLibrary().mediaFolder.copyDirectoryTo (media));
    ASSERT_NE (buildLibrary (media, name, root), juce::File());
    ASSERT_TRUE (found.createDirectory());
    ASSERT_TRUE (media.getChildFile ("loop_amen.wav").moveFileTo (found.getChildFile ("loop_amen.wav")));
    const auto library = root.getChildFile (name);
    sonaplex::audio::LoadFailureRecord::shared().forget();

    std::vector<std::unique_ptr<Vesk_templateAudioProcessor>> instances;
    for (int i = 0; i < 2; ++i)
    {
        instances.push_back (std::make_unique<Vesk_templateAudioProcessor>());
        instances.back()->prepareToPlay (44100.0, 256);
        sonaplex::test::restoreStateNamingLibrary (*instances.back(), library.getFullPathName());
    }
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    const auto run = [&]
    {
        for (auto& processor : instances)
            if (processor != nullptr)
            {
                block.clear();
                processor->processBlock (block, midi);
            }
    };
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                run();
                                                for (auto& processor : instances)
                                                    if (!noVoiceAwaits (*processor))
                                                        return false;
                                                return !sonaplex::test::engineOf (*instances[1]).getMissingAudioFiles().getFilesText (0).isEmpty(); },
                                            sonaplex::test::waitLimitMs));

    // Closed by its host: what the message thread runs of it goes on the next turn, not before
    // the news below.
    auto& closedEngine = sonaplex::test::engineOf (*instances[1]);
    instances[1].reset();
    ASSERT_TRUE (library.getChildFile ("NewSamplesPath.txt").replaceWithText (found.getFullPathName()));
    sonaplex::audio::FindRegistry::shared().soundsFound (name, root);
    for (int v = 0; v < SonaplexProSubProcessor::numVoices; ++v)
    {
        EXPECT_FALSE (closedEngine.getVoice (v).isAwaitingOutcome()) << "voice " << v << " of the closed instance was asked to read again";
        EXPECT_TRUE (sonaplex::test::engineOf (*instances[0]).getVoice (v).isAwaitingOutcome()) << "voice " << v << " of the open instance";
    }
    instances.resize (1);
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                run();
                                                return noVoiceAwaits (*instances[0]); },
                                            sonaplex::test::waitLimitMs));
    instances.clear();
    media.deleteRecursively();
    found.deleteRecursively();
}
