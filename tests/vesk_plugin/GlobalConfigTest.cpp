#include "StoreTestSupport.h"

#include <vesk_core/utils/SystemErrorBuffer.h>
#include <vesk_plugin/presets/DataFolders.h>

#include <ExternalTools.h>
#include <HeldSettingsDisk.h>
#include <MessagePump.h>
#include <ScopedEnvironmentVariable.h>
#include <TestEnvironment.h>
#include <TreeSnapshot.h>
#include <Watchdog.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include <csignal>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/wait.h>

namespace
{
using sonaplex::test::pumpUntil;
using vesk::GlobalConfig;
using vesk::SettingsFile;
using vesk::ValueTreePath;
using vesk::test::HeldSettingsDisk;
using vesk::test::waitUntilKnown;

int numQueuedErrors()
{
    return vesk::SystemErrorBuffer::getInstance()->getNumRecords();
}

// One poll, its look made on the settings thread and its answer applied here. The config's own
// timer may have a poll under way, which would make this one a no-op: its answer comes first.
void pollAndWait (GlobalConfig& config)
{
    ASSERT_TRUE (pumpUntil ([&]
                            { return !config.isLookPending(); },
                            sonaplex::test::waitLimitMs));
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

    ~GlobalConfigTest() override
    {
        // The last saves handed over land before the folder goes, not in a later test's folder
        // of the same name.
        vesk::SettingsFile::finishWrites();
        vesk::SystemErrorBuffer::getInstance()->clearRecords();
    }

    sonaplex::test::ScopedTempFolder folder;
    juce::File file = folder.get().getChildFile ("settings.dat");
};

TEST_F (GlobalConfigTest, NoFileKeepsConfigEmptyUntilTheFirstChange)
{
    ConfigUnderTest c (file);
    pollAndWait (c.config);
    EXPECT_EQ (c.config.getNode().getNumProperties(), 0);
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

    // The look of a later object is queued behind the save.
    ConfigUnderTest reread (file);
    waitUntilKnown (reread.config);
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
    waitUntilKnown (c.config);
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
             std::filesystem::resize_file (f.getFullPathName().toStdString(), SettingsFile::maximumFileBytes + 1);
         }},
        {"nested too deeply", withText (nestedConfig (SettingsFile::maximumDepth))},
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
        waitUntilKnown (c.config);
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
    waitUntilKnown (c.config);
    EXPECT_EQ (numQueuedErrors(), 1);

    ASSERT_TRUE (file.replaceWithText ("broken again, and longer"));
    pollAndWait (c.config);
    EXPECT_EQ (numQueuedErrors(), 2);
}

TEST_F (GlobalConfigTest, FailedWriteStaysDirtyAndIsRetried)
{
    ConfigUnderTest c (file);
    waitUntilKnown (c.config);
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
    waitUntilKnown (c.config);
    c.config.setValue ("RunTourOnOpen", 1);
    pollAndWait (c.config);

    // Written beside and renamed: no temporary file is left beside the file and its lock.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles, "*"), 2);
    EXPECT_TRUE (folder.get().getChildFile (SettingsFile::lockFileName).existsAsFile());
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
        waitUntilKnown (a.getGlobalConfig());
        waitUntilKnown (b.getGlobalConfig());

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

    ASSERT_TRUE (vesk::test::waitForSettingsAnswers (sonaplex::test::waitLimitMs));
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

// Every look at the file and every save of a poll waits for the settings thread: held there, as a
// stalled disk holds it, the message loop runs on and nothing reaches the file or the node; let
// go, the answer lands.
TEST_F (GlobalConfigTest, PollsLookAndSaveOnlyOnTheSettingsThread)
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
        waitUntilKnown (here.config);
        std::optional<ConfigUnderTest> other;
        if (!c.changedHere)
        {
            other.emplace (file);
            waitUntilKnown (other->config);
            other->config.setValue ("RunTourOnOpen", 3);
            ASSERT_TRUE (other->config.save());
        }
        const auto before = textOf (file);

        HeldSettingsDisk held;
        if (c.changedHere)
            here.config.setValue ("RunTourOnOpen", 3);
        here.config.poll();
        ASSERT_TRUE (held.holdsATaskWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));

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
    waitUntilKnown (here.config);
    waitUntilKnown (other.config);

    HeldSettingsDisk held;
    here.config.setValue ("first", 1);
    here.config.poll();
    ASSERT_TRUE (held.holdsATaskWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
    here.config.setValue ("second", 2);
    other.config.setValue ("others", 5);
    ASSERT_TRUE (other.config.save());

    held.release();
    // The first save's answer leaves the later change to the next save, which a poll (or the
    // object's own timer, on a loaded machine before this looks) sends.
    ASSERT_TRUE (pumpUntil ([&]
                            {
                                if (here.config.isLookPending())
                                    return false;
                                if (!here.config.isDirty())
                                    return true;
                                here.config.poll();
                                return false; },
                            sonaplex::test::waitLimitMs));
    EXPECT_EQ ((int) here.config.getProperty ("second"), 2);
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("first"), 1);
    EXPECT_EQ (xml->getIntAttribute ("second"), 2);
    EXPECT_EQ (xml->getIntAttribute ("others"), 5);
    EXPECT_EQ ((int) here.config.getProperty ("others"), 5);
}

// Two writers of one file, each with a plain child of its own under "config": a save brings what
// its writer changed and nothing else, so the other's child, newer than the copy this writer
// holds, stays as the other wrote it. Saved with no look between, as a busy disk allows.
TEST_F (GlobalConfigTest, ASaveOfAPlainChildKeepsAnotherWritersChildren)
{
    ConfigUnderTest a (file);
    ConfigUnderTest b (file);
    waitUntilKnown (a.config);
    waitUntilKnown (b.config);

    const auto childOf = [] (ConfigUnderTest& c, const char* type)
    { return c.config.getNode().getChildWithName (type); };
    const auto fileChild = [this] (const char* type) -> juce::String
    {
        const auto xml = juce::XmlDocument::parse (file);
        const auto* child = xml != nullptr ? xml->getChildByName (type) : nullptr;
        return child != nullptr ? child->getStringAttribute ("v", "set") : juce::String ("missing");
    };

    a.config.getNode().appendChild (juce::ValueTree ("alpha", {{"v", 1}}), nullptr);
    ASSERT_TRUE (a.config.save());
    b.config.getNode().appendChild (juce::ValueTree ("beta", {{"v", 1}}), nullptr);
    ASSERT_TRUE (b.config.save());
    EXPECT_EQ (fileChild ("alpha"), "1") << "a child added by one writer survives the other's addition";
    EXPECT_EQ (fileChild ("beta"), "1");
    ASSERT_TRUE (childOf (b, "alpha").isValid()) << "the writer took in what the file held";

    // One changes below its child, the other removes its own: each keeps the other's change.
    childOf (a, "alpha").setProperty ("v", 2, nullptr);
    ASSERT_TRUE (a.config.save());
    b.config.getNode().removeChild (childOf (b, "beta"), nullptr);
    ASSERT_TRUE (b.config.save());
    EXPECT_EQ (fileChild ("alpha"), "2") << "an older copy of another's child never lands over it";
    EXPECT_EQ (fileChild ("beta"), "missing");
    EXPECT_EQ ((int) childOf (b, "alpha").getProperty ("v"), 2);
}

// The end of a dirty object waits for nothing: its change is handed to the settings thread, which
// writes it at once when the disk answers, or once a stalled disk answers again.
TEST_F (GlobalConfigTest, AChangeUnsavedAtTheEndIsHandedOverAndWrittenWhenTheDiskAnswers)
{
    for (const bool stalled : {false, true})
    {
        SCOPED_TRACE (stalled ? "the disk stalls" : "the disk answers");
        file.deleteFile();
        std::optional<ConfigUnderTest> c;
        c.emplace (file);
        waitUntilKnown (c->config);
        c->config.setValue ("RunTourOnOpen", 4);

        std::optional<HeldSettingsDisk> held;
        if (stalled)
            held.emplace();
        c.reset();

        if (stalled)
        {
            ASSERT_TRUE (pumpUntil ([&]
                                    { return held->getNumHeld() > 0; },
                                    sonaplex::test::waitLimitMs));
            EXPECT_FALSE (file.exists());
            held->release();
        }

        ASSERT_TRUE (vesk::test::waitForSettingsAnswers (sonaplex::test::waitLimitMs));
        const auto xml = juce::XmlDocument::parse (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getIntAttribute ("RunTourOnOpen"), 4);
    }
}
} // namespace

namespace
{
// An object built while the disk does not answer starts from what the module knows (nothing for
// a file it never read, else the version it last saw), is not known, and runs nothing that waits
// for the user's settings. A default set meanwhile gives way to the file's value when the disk
// answers, and is never saved over it; a value the user set meanwhile wins over the file's.
TEST_F (GlobalConfigTest, AnObjectBuiltWhileTheDiskIsHeldTakesTheFileInWhenItAnswersAndItsDefaultsGiveWay)
{
    const struct
    {
        const char* what;
        bool moduleSawAnOlderVersion;
    } cases[] = {{"the module never read the file", false}, {"the module read an older version", true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const sonaplex::test::ScopedTempFolder caseFolder;
        const auto settings = caseFolder.get().getChildFile ("settings.dat");
        const auto writeByHand = [&settings] (int openings, bool consent)
        {
            return settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<config RunTourOnOpen=\"" + juce::String (openings)
                                             + "\" send_crash_reports=\"" + juce::String (consent ? 1 : 0) + "\" library_directory=\"/music/mine\"/>\n");
        };

        if (c.moduleSawAnOlderVersion)
        {
            ASSERT_TRUE (writeByHand (1, true));
            ConfigUnderTest earlier (settings);
            waitUntilKnown (earlier.config);
        }

        // Another program writes the file; the module has not seen this version.
        ASSERT_TRUE (writeByHand (5, true));

        std::optional<ConfigUnderTest> built;
        std::optional<vesk::GlobalConfigRegistration> listed;
        int numToldKnown = 0;
        {
            HeldSettingsDisk held;
            built.emplace (settings);
            listed.emplace (built->config);
            auto& config = built->config;
            ASSERT_TRUE (held.holdsATaskWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));

            EXPECT_FALSE (config.isKnown());
            EXPECT_EQ (config.getProperty ("RunTourOnOpen"), c.moduleSawAnOlderVersion ? juce::var (1) : juce::var());
            config.whenKnown ([&numToldKnown]
                              { ++numToldKnown; });

            // What an editor does at its first opening, and the user's answer to its question.
            config.setDefault ("RunTourOnOpen", 0);
            config.setValue ("send_crash_reports", false);
            for (int i = 0; i < 3; ++i)
                config.poll();
            EXPECT_EQ (numToldKnown, 0);
            EXPECT_EQ (held.getNumHeld(), 1);
        }

        auto& config = built->config;
        waitUntilKnown (config);
        EXPECT_EQ (numToldKnown, 1);
        EXPECT_EQ ((int) config.getProperty ("RunTourOnOpen"), 5);
        EXPECT_FALSE ((bool) config.getProperty ("send_crash_reports"));
        EXPECT_EQ (config.getProperty ("library_directory").toString(), "/music/mine");
        EXPECT_EQ (vesk::getConfigValue ("library_directory").toString(), "/music/mine");

        // The next save writes the user's answer, and nothing over the file's count.
        pollAndWait (config);
        EXPECT_FALSE (config.isDirty());
        listed.reset();
        built.reset();
        ASSERT_TRUE (vesk::test::waitForSettingsAnswers (sonaplex::test::waitLimitMs));
        const auto xml = juce::XmlDocument::parse (settings);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getIntAttribute ("RunTourOnOpen"), 5);
        EXPECT_EQ (xml->getStringAttribute ("send_crash_reports"), "0");
        EXPECT_EQ (xml->getStringAttribute ("library_directory"), "/music/mine");
    }
}

// A default is written where the file has no value, never over one another wrote since; a value
// set here is the user's and is written.
TEST_F (GlobalConfigTest, ADefaultIsWrittenOnlyWhereTheFileHasNoValue)
{
    ConfigUnderTest here (file);
    ConfigUnderTest other (file);
    waitUntilKnown (here.config);
    waitUntilKnown (other.config);
    const auto written = [this]
    { return juce::XmlDocument::parse (file)->getIntAttribute ("RunTourOnOpen", -1); };

    other.config.setDefault ("send_crash_reports", true);
    other.config.setDefault ("RunTourOnOpen", 0);
    pollAndWait (other.config);
    EXPECT_EQ (written(), 0);

    ConfigUnderTest third (file);
    waitUntilKnown (third.config);
    third.config.setValue ("RunTourOnOpen", 2);
    ASSERT_TRUE (third.config.save());

    // Here the file was never taken in since: the default is set here, and gives way.
    here.config.setDefault ("RunTourOnOpen", 0);
    pollAndWait (here.config);
    EXPECT_EQ (written(), 2);
    EXPECT_EQ ((int) here.config.getProperty ("RunTourOnOpen"), 2);

    here.config.setValue ("RunTourOnOpen", 3);
    pollAndWait (here.config);
    EXPECT_EQ (written(), 3);
}
} // namespace

namespace
{
constexpr const char* stalledSettingsVariable = "SONAPLEX_STALLED_SETTINGS";
constexpr const char* builtMarkVariable = "SONAPLEX_BUILT_MARK";

// Whether a tracer (strace) has taken this process.
bool isTraced()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto tracer = status.fromFirstOccurrenceOf ("TracerPid:", false, false).trimStart().getIntValue();
    return tracer != 0;
}

// The half of the stalled-file test below that runs in the process it starts, where every call on
// the settings file is held: construction returns with the defaults, says so, and the file's
// values come once the disk answers.
TEST (GlobalConfigOverAStalledFile, BuildsAtOnceAndTakesTheFileInWhenTheDiskAnswers)
{
    const auto* path = std::getenv (stalledSettingsVariable);
    const auto* mark = std::getenv (builtMarkVariable);
    if (path == nullptr || mark == nullptr)
        GTEST_SKIP() << "run by GlobalConfigTest.AnObjectBuiltOverAStalledFileReturnsAtOnceAndTakesTheFileInOnceItAnswers";

    ASSERT_TRUE (pumpUntil (isTraced, sonaplex::test::waitLimitMs));
    juce::ValueTree root ("store");
    GlobalConfig config (ValueTreePath (root, "/config"), juce::File (path));
    EXPECT_FALSE (config.isKnown());
    EXPECT_TRUE (config.getProperty ("RunTourOnOpen").isVoid());
    ASSERT_TRUE (juce::File (mark).replaceWithText ("built"));

    waitUntilKnown (config);
    EXPECT_EQ ((int) config.getProperty ("RunTourOnOpen"), 5);
}

// Built over a settings file whose disk has stopped answering, every call on it held as on a
// network mount gone (strace holds them): the object is built at once, with the defaults, and
// takes the file's values in once the disk answers again. In a process of its own, which strace
// holds.
TEST_F (GlobalConfigTest, AnObjectBuiltOverAStalledFileReturnsAtOnceAndTakesTheFileInOnceItAnswers)
{
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<config RunTourOnOpen=\"5\"/>\n"));
    const auto mark = folder.get().getChildFile ("built");
    const auto childLog = folder.get().getChildFile ("child.log");
    const auto traceLog = folder.get().getChildFile ("strace.log");
    const sonaplex::test::ScopedEnvironmentVariable stalled (stalledSettingsVariable, file.getFullPathName().toRawUTF8());
    const sonaplex::test::ScopedEnvironmentVariable built (builtMarkVariable, mark.getFullPathName().toRawUTF8());

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto child = sonaplex::test::startProcess ({self.getFullPathName(), "--gtest_filter=GlobalConfigOverAStalledFile.*"}, childLog);
    ASSERT_GT (child, 0);
    const auto tracer = sonaplex::test::startProcess ({"strace", "-f", "-qq", "-p", juce::String (child), "-P", file.getFullPathName(), "-e", "trace=all", "-e", "inject=all:delay_enter=600s", "-o", traceLog.getFullPathName()},
                                                      folder.get().getChildFile ("strace.err"));
    ASSERT_GT (tracer, 0);

    // Built while a call on the file is held: nothing that the construction waited for.
    const auto isBuilt = pumpUntil ([&]
                                    { return mark.existsAsFile(); },
                                    sonaplex::test::waitLimitMs);
    const auto wasHeld = pumpUntil ([&]
                                    { return traceLog.loadFileAsString().contains (file.getFullPathName()); },
                                    sonaplex::test::waitLimitMs);

    // The disk answers again.
    ::kill (tracer, SIGTERM);
    EXPECT_TRUE (sonaplex::test::waitForChildEnd (tracer, sonaplex::test::waitLimitMs).has_value());
    const auto status = sonaplex::test::waitForChildEnd (child, sonaplex::test::waitLimitMs);

    EXPECT_TRUE (isBuilt) << "the object was not built while the file was held";
    EXPECT_TRUE (wasHeld) << traceLog.loadFileAsString();
    ASSERT_TRUE (status.has_value());
    EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << childLog.loadFileAsString();
    EXPECT_TRUE (childLog.loadFileAsString().contains ("[  PASSED  ] 1 test")) << childLog.loadFileAsString();
}
} // namespace
