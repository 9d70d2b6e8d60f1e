#include "StoreTestSupport.h"

#include <vesk_core/utils/SystemErrorBuffer.h>
#include <vesk_plugin/presets/DataFolders.h>

#include <HeldDiskLooks.h>
#include <MessagePump.h>
#include <TestEnvironment.h>
#include <TreeSnapshot.h>
#include <Watchdog.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include <sys/stat.h>

namespace
{
using sonaplex::test::pumpUntil;
using vesk::GlobalConfig;
using vesk::ValueTreePath;

int numQueuedErrors()
{
    return vesk::SystemErrorBuffer::getInstance()->getNumRecords();
}

// One poll, its look made on the disk looks' thread and its answer applied here.
void pollAndWait (GlobalConfig& config)
{
    config.poll();
    ASSERT_TRUE (pumpUntil ([&]
                            { return !config.isLookPending(); },
                            sonaplex::test::waitLimitMs));
}

// One settings object over its own tree, as a store would hold it.
struct ConfigUnderTest
{
    explicit ConfigUnderTest (const juce::File& file)
        : config (ValueTreePath (root, "/config"), file)
    {
    }

    juce::ValueTree root{"store"};
    GlobalConfig config;
};

struct GlobalConfigTest : public testing::Test
{
    GlobalConfigTest() { vesk::SystemErrorBuffer::getInstance()->clearRecords(); }
    ~GlobalConfigTest() override { vesk::SystemErrorBuffer::getInstance()->clearRecords(); }

    sonaplex::test::ScopedTempFolder folder;
    juce::File file = folder.get().getChildFile ("settings.dat");
};

TEST_F (GlobalConfigTest, NoFileKeepsConfigEmptyUntilTheFirstChange)
{
    ConfigUnderTest c (file);
    EXPECT_EQ (c.config.getNode().getNumProperties(), 0);
    pollAndWait (c.config);
    EXPECT_FALSE (file.exists());

    c.config.setValue ("RunTourOnOpen", 1);
    pollAndWait (c.config);
    ASSERT_TRUE (file.existsAsFile());

    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("config"));
    EXPECT_EQ (xml->getIntAttribute ("RunTourOnOpen"), 1);
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml"));
}

TEST_F (GlobalConfigTest, SetDefaultWritesOnlyWhenMissingOrVoid)
{
    ConfigUnderTest c (file);
    c.config.setDefault ("send_crash_reports", true);
    c.config.setDefault ("send_crash_reports", false);
    EXPECT_TRUE ((bool) c.config.getProperty ("send_crash_reports"));

    c.config.setValue ("RunTourOnOpen", juce::var());
    c.config.setDefault ("RunTourOnOpen", 0);
    EXPECT_EQ ((int) c.config.getProperty ("RunTourOnOpen"), 0);
    EXPECT_FALSE (c.config.getProperty ("RunTourOnOpen").isVoid());
}

TEST_F (GlobalConfigTest, CleanInstanceReloadsWhatAnotherSavedAndWatchersSeeIt)
{
    ConfigUnderTest a (file);
    ConfigUnderTest b (file);

    vesk::TreeWatcherList watchers;
    juce::var seen;
    watchers.add (ValueTreePath (b.root, "/config[library_directory]"), [&] (const juce::var& v)
                  { seen = v; });

    a.config.setValue ("library_directory", "/music/libraries");
    pollAndWait (a.config);

    EXPECT_TRUE (pumpUntil ([&]
                            { return seen.toString() == "/music/libraries"; },
                            sonaplex::test::waitLimitMs));
    EXPECT_FALSE (b.config.isDirty());
}

TEST_F (GlobalConfigTest, DestroyingADirtyObjectWritesTheFile)
{
    {
        ConfigUnderTest c (file);
        c.config.setValue ("RunTourOnOpen", 2);
    }

    ConfigUnderTest reread (file);
    EXPECT_EQ ((int) reread.config.getProperty ("RunTourOnOpen"), 2);
}

// Broken files: each keeps the defaults, is reported once, and is overwritten only by a real change.
class BrokenSettingsFile : public GlobalConfigTest,
                           public testing::WithParamInterface<const char*>
{
};

TEST_P (BrokenSettingsFile, KeepsDefaultsReportsOnceAndIsNotOverwritten)
{
    const juce::String content (GetParam());
    ASSERT_TRUE (file.replaceWithText (content));

    ConfigUnderTest c (file);
    EXPECT_EQ (numQueuedErrors(), 1);
    const auto record = vesk::SystemErrorBuffer::getInstance()->getFirstRecord();
    EXPECT_EQ (record.message, "Error reading file " + file.getFullPathName() + ". Invalid format.");

    c.config.setDefault ("send_crash_reports", true);
    vesk::SystemErrorBuffer::getInstance()->clearRecords();

    // Polls over the same broken file say nothing more.
    for (int i = 0; i < 3; ++i)
        pollAndWait (c.config);

    EXPECT_EQ (numQueuedErrors(), 0);
    EXPECT_TRUE ((bool) c.config.getProperty ("send_crash_reports"));
}

INSTANTIATE_TEST_SUITE_P (Files,
                          BrokenSettingsFile,
                          testing::Values ("", "<?xml version=\"1.0\"?>\n<config send_crash_reports=\"0\"", "not xml at all {", "<?xml version=\"1.0\"?>\n<settings send_crash_reports=\"0\"/>\n"));

// Hostile files: each is refused before JUCE's parser sees it, quickly (a pipe never blocks the
// message thread), reported once with the usual message, and the defaults stay.
TEST_F (GlobalConfigTest, HostileFilesAreRefusedQuicklyAndReportedOnce)
{
    const auto nestedConfig = [] (int depth)
    { return "<config>" + juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth) + "</config>"; };

    const auto withText = [] (const juce::String& text)
    {
        return [text] (const juce::File& f)
        { f.replaceWithText (text); };
    };

    const auto withBytes = [] (const std::string& bytes)
    {
        return [bytes] (const juce::File& f)
        { f.replaceWithData (bytes.data(), bytes.size()); };
    };

    const struct
    {
        const char* name;
        std::function<void (const juce::File&)> make;
    } cases[] = {
        {"named pipe", [] (const juce::File& f)
         { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); }},
        {"folder", [] (const juce::File& f)
         { f.createDirectory(); }},
        {"larger than the limit", [] (const juce::File& f)
         {
             f.create();
             std::filesystem::resize_file (f.getFullPathName().toStdString(), GlobalConfig::maximumFileBytes + 1);
         }},
        {"nested too deeply", withText (nestedConfig (GlobalConfig::maximumDepth))},
        {"entities", withText ("<?xml version=\"1.0\"?><!DOCTYPE config [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><config k=\"&b;\"/>")},
        {"inner instruction", withText ("<config a=\"1\"><?x ?></config>")},
        {"comment", withText ("<config a=\"1\"><!-- hand edit --></config>")},
        {"single quotes", withText ("<config a='1'/>")},
        {"broken UTF-8", withBytes ("<config a=\"\xc3\x28\"/>")},
        {"zero byte", withBytes (std::string ("<config a=\"1\"/>\0<x/>", 20))},
        {"unclosed child", withText ("<config><a></config>")},
        {"second root", withText ("<config/><config/>")},
    };

    for (const auto& c : cases)
    {
        const sonaplex::test::ScopedTempFolder caseFolder;
        const auto settings = caseFolder.get().getChildFile ("settings.dat");
        c.make (settings);
        vesk::SystemErrorBuffer::getInstance()->clearRecords();

        std::optional<ConfigUnderTest> config;
        {
            const sonaplex::test::Watchdog watchdog ("reading the settings file: " + juce::String (c.name));
            config.emplace (settings);
            pollAndWait (config->config);
        }

        EXPECT_EQ (numQueuedErrors(), 1) << c.name;
        EXPECT_EQ (vesk::SystemErrorBuffer::getInstance()->getFirstRecord().message, "Error reading file " + settings.getFullPathName() + ". Invalid format.") << c.name;
        EXPECT_EQ (config->config.getNode().getNumProperties(), 0) << c.name;
        EXPECT_EQ (config->config.getNode().getNumChildren(), 0) << c.name;
    }
}

TEST_F (GlobalConfigTest, ASettingOfAnUnknownObjectKindSurvivesTheNextSave)
{
    const juce::String kept = "<serialized_object blob=\"QUJD\" object_type=\"future_kind\" object_version=\"2\" object_property_name=\"theme\"/>";
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<config send_crash_reports=\"0\">" + kept + "</config>\n"));

    {
        ConfigUnderTest c (file);
        EXPECT_EQ (numQueuedErrors(), 0);
        EXPECT_TRUE (c.config.getProperty ("theme").isObject());

        c.config.setValue ("RunTourOnOpen", 1);
        pollAndWait (c.config);
        ASSERT_FALSE (c.config.isDirty());
    }

    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("RunTourOnOpen"), 1);
    ASSERT_NE (xml->getChildByName ("serialized_object"), nullptr);
    EXPECT_EQ (xml->getChildByName ("serialized_object")->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), kept);
}

TEST_F (GlobalConfigTest, BrokenFileIsLeftAloneUntilASettingChanges)
{
    const juce::String broken ("<config unclosed=\"");
    ASSERT_TRUE (file.replaceWithText (broken));
    ConfigUnderTest c (file);

    pollAndWait (c.config);
    EXPECT_EQ (file.loadFileAsString(), broken);

    c.config.setValue ("RunTourOnOpen", 1);
    pollAndWait (c.config);
    EXPECT_EQ (juce::XmlDocument::parse (file)->getIntAttribute ("RunTourOnOpen"), 1);
}

TEST_F (GlobalConfigTest, ChangedBrokenFileIsReportedAgain)
{
    ASSERT_TRUE (file.replaceWithText ("broken"));
    ConfigUnderTest c (file);
    EXPECT_EQ (numQueuedErrors(), 1);

    ASSERT_TRUE (file.replaceWithText ("broken again, and longer"));
    pollAndWait (c.config);
    EXPECT_EQ (numQueuedErrors(), 2);
}

TEST_F (GlobalConfigTest, FailedWriteStaysDirtyAndIsRetried)
{
    ConfigUnderTest c (file);
    ASSERT_TRUE (file.createDirectory()); // the rename onto a folder fails

    c.config.setValue ("RunTourOnOpen", 1);
    vesk::SystemErrorBuffer::getInstance()->clearRecords();

    pollAndWait (c.config);
    pollAndWait (c.config);
    EXPECT_TRUE (c.config.isDirty());
    ASSERT_EQ (numQueuedErrors(), 1);
    EXPECT_TRUE (vesk::SystemErrorBuffer::getInstance()->getFirstRecord().message.startsWith ("Could not write to configuration file "));

    ASSERT_TRUE (file.deleteRecursively());
    pollAndWait (c.config);
    EXPECT_FALSE (c.config.isDirty());
    EXPECT_EQ (juce::XmlDocument::parse (file)->getIntAttribute ("RunTourOnOpen"), 1);
}

TEST_F (GlobalConfigTest, AFolderThatCannotBeMadeIsNamedWithWhatItIsAndShownOnce)
{
    // A configuration home set to a named pipe: nothing below it can be made.
    // A name of its own: a cause is told once in a process, and a repeated run reuses the folder.
    const auto configHome = folder.get().getChildFile ("config " + juce::Uuid().toString());
    ASSERT_EQ (::mkfifo (configHome.getFullPathName().toRawUTF8(), 0600), 0);
    const auto settings = configHome.getChildFile ("Vantric/Sonaplex Pro/settings.dat");
    const auto said = "Could not write to configuration file " + settings.getFullPathName() + ": " + configHome.getFullPathName().quoted() + " is a named pipe (FIFO), not a folder.";

    // Two stores of one process meet the same cause: the first shows it, the second only logs it.
    for (const auto shown : {true, false})
    {
        vesk::SystemErrorBuffer::getInstance()->clearRecords();
        ConfigUnderTest c (settings);
        c.config.setValue ("RunTourOnOpen", 1);
        pollAndWait (c.config);
        pollAndWait (c.config);

        EXPECT_TRUE (c.config.isDirty());
        ASSERT_EQ (numQueuedErrors(), shown ? 1 : 0);
        if (shown)
        {
            EXPECT_EQ (vesk::SystemErrorBuffer::getInstance()->getFirstRecord().message, said);
        }
    }

    struct stat info
    {
    };
    ASSERT_EQ (::lstat (configHome.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "left as it is";
}

TEST_F (GlobalConfigTest, SaveReplacesTheFileAtomically)
{
    ConfigUnderTest c (file);
    c.config.setValue ("RunTourOnOpen", 1);
    pollAndWait (c.config);

    // Written beside and renamed: no temporary file is left, and the file is whole.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

TEST_F (GlobalConfigTest, ASettingsFileThatIsALinkLeadingOutIsReplacedInItsFolderAndWhatItLedToIsKept)
{
    const sonaplex::test::ScopedTempFolder elsewhere;
    sonaplex::test::fillWithKeepsakes (elsewhere.get());

    for (const auto* target : {"letter.txt", "not there"})
    {
        SCOPED_TRACE (target);
        file.deleteFile();
        ASSERT_TRUE (elsewhere.get().getChildFile (target).createSymbolicLink (file, true));
        const auto before = sonaplex::test::snapshotTree (elsewhere.get());
        {
            ConfigUnderTest c (file);
            c.config.setValue ("RunTourOnOpen", 1);
            EXPECT_TRUE (c.config.save());
        }

        EXPECT_EQ (sonaplex::test::snapshotTree (elsewhere.get()), before);
        EXPECT_FALSE (file.isSymbolicLink());
        EXPECT_TRUE (file.loadFileAsString().contains ("RunTourOnOpen")) << file.loadFileAsString();
    }
}

TEST (GlobalConfigSharing, TwoStoresKeepEachOthersAnswersInOneFile)
{
    // Both stores use the real location: settings.dat in the (temporary) user data folder.
    const auto settings = vesk::getUserDataFolder().getChildFile ("settings.dat");
    settings.deleteFile();

    {
        vesk::JobFifo fifoA (16384), fifoB (16384);
        vesk::Store a (nullptr, fifoA);
        vesk::Store b (nullptr, fifoB);
        EXPECT_EQ (a.getGlobalConfig().getFile(), settings);

        // Both answer before either has saved: each save keeps the other's key.
        a.getGlobalConfig().setValue ("send_crash_reports", false);
        b.getGlobalConfig().setValue ("RunTourOnOpen", 2);
        pollAndWait (a.getGlobalConfig());
        pollAndWait (b.getGlobalConfig());
        pollAndWait (a.getGlobalConfig());

        const auto xml = juce::XmlDocument::parse (settings);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("send_crash_reports"), "0");
        EXPECT_EQ (xml->getIntAttribute ("RunTourOnOpen"), 2);

        // Each instance now sees the other's answer too.
        EXPECT_EQ ((int) a.getGlobalConfig().getProperty ("RunTourOnOpen"), 2);
        EXPECT_FALSE ((bool) b.getGlobalConfig().getProperty ("send_crash_reports"));

        // A later change by one keeps the rest.
        b.getGlobalConfig().setValue ("library_directory", "/libs");
        pollAndWait (b.getGlobalConfig());
        a.getGlobalConfig().setValue ("RunTourOnOpen", 3);

        fifoA.enabled = false;
        fifoB.enabled = false;
        fifoA.runPending();
        fifoB.runPending();
    } // a saves on destruction

    const auto xml = juce::XmlDocument::parse (settings);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("send_crash_reports"), "0");
    EXPECT_EQ (xml->getIntAttribute ("RunTourOnOpen"), 3);
    EXPECT_EQ (xml->getStringAttribute ("library_directory"), "/libs");
    settings.deleteFile();
}
// The file as text, or "" when it is not there.
juce::String textOf (const juce::File& file)
{
    return file.existsAsFile() ? file.loadFileAsString() : juce::String();
}

// Every look at the file and every save of a poll waits for the disk looks' thread: held there, as
// a stalled disk holds it, the message loop runs on and nothing reaches the file or the node; let
// go, the answer lands.
TEST_F (GlobalConfigTest, PollsLookAndSaveOnlyOnTheDiskLooksThread)
{
    const struct
    {
        const char* what;
        bool changedHere;
    } cases[] = {{"a change made here is saved", true}, {"a change another made is read", false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        file.deleteFile();
        ConfigUnderTest here (file);
        std::optional<ConfigUnderTest> other;
        if (!c.changedHere)
        {
            other.emplace (file);
            other->config.setValue ("RunTourOnOpen", 3);
            ASSERT_TRUE (other->config.save());
        }
        const auto before = textOf (file);

        sonaplex::test::HeldDiskLooks held;
        if (c.changedHere)
            here.config.setValue ("RunTourOnOpen", 3);
        here.config.poll();
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));

        // Ticks while the look is out ask nothing more of the held thread.
        for (int i = 0; i < 3; ++i)
            here.config.poll();
        EXPECT_TRUE (here.config.isLookPending());
        EXPECT_EQ (held.getNumHeld(), 1);
        EXPECT_EQ (textOf (file), before);
        EXPECT_EQ (here.config.isDirty(), c.changedHere);
        EXPECT_EQ (here.config.getProperty ("RunTourOnOpen"), c.changedHere ? juce::var (3) : juce::var());

        held.release();
        ASSERT_TRUE (pumpUntil ([&]
                                { return !here.config.isLookPending(); },
                                sonaplex::test::waitLimitMs));
        EXPECT_FALSE (here.config.isDirty());
        EXPECT_EQ ((int) here.config.getProperty ("RunTourOnOpen"), 3);
        const auto xml = juce::XmlDocument::parse (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getIntAttribute ("RunTourOnOpen"), 3);
    }
}

// Changes made while a save is on the disk are not lost with it, nor what another instance wrote
// meanwhile: the node keeps them, stays dirty, and the next save writes them all.
TEST_F (GlobalConfigTest, ChangesMadeWhileASaveIsOnTheDiskAreSavedNextWithWhatOthersWrote)
{
    ConfigUnderTest here (file);
    ConfigUnderTest other (file);

    sonaplex::test::HeldDiskLooks held;
    here.config.setValue ("first", 1);
    here.config.poll();
    ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
    here.config.setValue ("second", 2);
    other.config.setValue ("others", 5);
    ASSERT_TRUE (other.config.save());

    held.release();
    ASSERT_TRUE (pumpUntil ([&]
                            { return !here.config.isLookPending(); },
                            sonaplex::test::waitLimitMs));
    EXPECT_TRUE (here.config.isDirty());
    EXPECT_EQ ((int) here.config.getProperty ("second"), 2);

    pollAndWait (here.config);
    EXPECT_FALSE (here.config.isDirty());
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("first"), 1);
    EXPECT_EQ (xml->getIntAttribute ("second"), 2);
    EXPECT_EQ (xml->getIntAttribute ("others"), 5);
    EXPECT_EQ ((int) here.config.getProperty ("others"), 5);
}

// The end of a dirty object on the message thread writes through the disk looks: at once when
// they are free; when the disk stalls, the end returns after its bounded wait and the change is
// written once the disk answers.
TEST_F (GlobalConfigTest, AChangeUnsavedAtTheEndIsWrittenThroughTheDiskLooksAndAStalledDiskHoldsTheEndOnlyBriefly)
{
    for (const bool stalled : {false, true})
    {
        SCOPED_TRACE (stalled ? "the disk stalls" : "the disk answers");
        file.deleteFile();
        std::optional<ConfigUnderTest> c;
        c.emplace (file);
        pollAndWait (c->config); // the disk looks' thread runs
        c->config.setValue ("RunTourOnOpen", 4);

        std::optional<sonaplex::test::HeldDiskLooks> held;
        if (stalled)
            held.emplace();
        c.reset();

        if (stalled)
        {
            EXPECT_FALSE (file.exists());
            held->release();
            ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        }

        const auto xml = juce::XmlDocument::parse (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getIntAttribute ("RunTourOnOpen"), 4);
    }
}
} // namespace
