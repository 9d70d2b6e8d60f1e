/*
 * Saves, loads and damages preset files in temporary folders and checks the live state, the files
 * and the error texts that result. Each test gets a fresh fixture holding the folders and one
 * plug-in instance; several tests build further instances to see what a newly opened one reads
 * from the same disk. savePreset and loadPreset hand back their result directly, while stepping
 * and default loading may be answered later, so those tests wait for the disk before they look.
 * The error buffer is one object shared by the whole process, so a test that counts its records
 * clears it first. Expected messages and file text are compared literally, so rewording one in the
 * program breaks these tests.
 */
#include "PresetTestSupport.h"

#include <vesk_core/utils/SystemErrorBuffer.h>
#include <vesk_plugin/common/HostStateChunk.h>
#include <vesk_plugin/presets/LibraryDiskFile.h>

#include <HeldSettingsDisk.h>
#include <gtest/gtest.h>

#include <HeldDiskLooks.h>
#include <WaitLimit.h>
#include <Watchdog.h>
#include <functional>
#include <optional>
#include <random>

#include <sys/stat.h>

namespace
{
using vesk::LibraryFile;
using vesk::test::PresetFolders;
using vesk::test::PresetInstance;

// Gives each test its own folders and instance, with helpers to fill the state and to inspect
// files through outside tools.
struct PresetFileTest : ::testing::Test
{
    // Declared before the instance because the instance's initialiser takes its settings path from
    // it; reverse destruction also ends the instance while the folders still exist.
    PresetFolders folders;
    PresetInstance instance{folders.temp.get().getChildFile ("settings.dat")};

    // The user's folder is the first root of the library and the factory's the second, an order
    // the tests below rely on when they index the roots.
    LibraryFile::Ptr userRoot() { return instance.target->getSuperRoot()->getFirstRoot(); }

    // Writes values of several kinds so a round trip has something to lose: fifty numbers with
    // fractions, strings holding a slash, a space and commas, and an integer zero that must not be
    // dropped as if it were unset.
    void fillState (PresetInstance& i)
    {
        // Gives each parameter a different value, so a mix-up of indexes shows: parameter 0 gets
        // 0.37 and parameter 49 gets 50 * 0.37 = 18.5.
        for (int n = 0; n < 50; ++n)
            i.setParameter (n, (n + 1) * 0.37);

        auto custom = i.store.getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);
        auto library = custom.getOrCreateChildWithName ("libraryDataTree2", nullptr);
        library.setProperty ("pLIBRARY_PATH", "/libs/Metal Hits", nullptr);
        library.setProperty ("pPLAY_SAMPLE_STATE", "1,1,0", nullptr);
        custom.getOrCreateChildWithName ("NonAutomatableParamTree", nullptr).setProperty ("ON_OFF", 0, nullptr);
    }

    // Returns a command's standard output. A command that can't start is reported with
    // EXPECT_TRUE, since the ASSERT macros return without a value and so can't be used in a
    // function that returns a string.
    static juce::String runTool (const juce::StringArray& arguments)
    {
        juce::ChildProcess process;
        EXPECT_TRUE (process.start (arguments, juce::ChildProcess::wantStdOut)) << arguments.joinIntoString (" ");
        // Reads before waiting for the exit: a command with more output than the pipe holds would
        // otherwise block on writing while this side waits for it to end.
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
        return output;
    }

    // Counts the records in the process-wide buffer, including any that earlier work left there,
    // so the count means something just after clearRecords.
    static int numQueuedErrors() { return vesk::SystemErrorBuffer::getInstance()->getNumRecords(); }
};

// The second instance has its own settings file and starts untitled, so whatever it holds after
// the load came from the preset file and not from memory shared with the first.
TEST_F (PresetFileTest, SavedPresetLoadsIntoAFreshStoreWithEveryValueAndTheCustomData)
{
    fillState (instance);
    ASSERT_TRUE (instance.target->savePreset (userRoot()->getChild ("My Sound")).wasOk());
    EXPECT_EQ (instance.target->getMetadata().getName(), "My Sound");
    // The entry was asked for as "My Sound"; saving adds the extension to the file, while the
    // metadata keeps the bare name.
    EXPECT_EQ (instance.target->getCurrentPreset()->getName(), "My Sound.preset");

    PresetInstance fresh (folders.temp.get().getChildFile ("settings2.dat"));
    EXPECT_EQ (fresh.target->getMetadata().getName(), "Untitled");
    ASSERT_TRUE (fresh.target->loadPreset (fresh.target->getSuperRoot()->getFirstRoot()->getChild ("My Sound.preset")).wasOk());

    // Compared as doubles to within a few units in the last place, so the text in the file must
    // carry enough digits to rebuild each number.
    for (int n = 0; n < 50; ++n)
        EXPECT_DOUBLE_EQ ((double) fresh.getParameter (n), (n + 1) * 0.37) << "parameter " << n;

    const auto custom = fresh.store.getCurrent().getChildWithName ("other").getChildWithName ("customPresetData");
    EXPECT_EQ (custom.getChildWithName ("libraryDataTree2").getProperty ("pLIBRARY_PATH").toString(), "/libs/Metal Hits");
    EXPECT_EQ (custom.getChildWithName ("libraryDataTree2").getProperty ("pPLAY_SAMPLE_STATE").toString(), "1,1,0");
    // Compared as text because the integer 0 went through an XML attribute, which holds a string.
    EXPECT_EQ (custom.getChildWithName ("NonAutomatableParamTree").getProperty ("ON_OFF").toString(), "0");
    EXPECT_EQ (fresh.target->getMetadata().getName(), "My Sound");
    // The identity element is written to the file but must not stay in the live state after a
    // load.
    EXPECT_FALSE (fresh.store.getCurrent().getChildWithName ("__ident").isValid());
}

// Looks at the bytes with od, grep and tail instead of the program's own reader, so an error
// shared by writer and reader can't hide.
TEST_F (PresetFileTest, FileOnDiskHasTheDocumentLayoutCheckedFromOutside)
{
    fillState (instance);
    ASSERT_TRUE (instance.target->savePreset (userRoot()->getChild ("My Sound")).wasOk());
    const auto path = folders.user.getChildFile ("My Sound.preset").getFullPathName();

    // No byte-order mark; the declaration, an empty line, then the root element, CR LF throughout.
    const auto head = runTool ({"od", "-An", "-c", "-N", "64", path});
    // The od command prints each byte in its own column, with CR and LF as the two-character
    // escapes \r and \n. Removing spaces and line ends leaves one string, which is why the
    // declaration appears without its blanks. The declaration is 38 bytes, the two line ends 4 and
    // "<current" 8, so the 50 bytes needed fit in the 64 read. A byte-order mark would show up in
    // front as octal numbers.
    EXPECT_TRUE (head.removeCharacters (" \n").startsWith ("<?xmlversion=\"1.0\"encoding=\"UTF-8\"?>\\r\\n\\r\\n<current")) << head.removeCharacters (" \n");

    // The pattern "^" matches any line, so this is the line total against which the lines ending
    // in CR are compared.
    const auto allLines = runTool ({"grep", "-c", "^", path}).trim().getIntValue();
    const auto crLines = runTool ({"grep", "-c", "\r$", path}).trim().getIntValue();
    // Counts lines with two CRs in a row, as arise when line ends are converted twice. Such a line
    // still ends in CR, so the comparison of totals alone would pass it.
    const auto bareCr = runTool ({"grep", "-c", "\r\r", path}).trim().getIntValue();
    // Guards the next check: if grep found nothing to read, both counts would be 0 and would
    // agree.
    EXPECT_GT (allLines, 10);
    EXPECT_EQ (crLines, allLines);
    EXPECT_EQ (bareCr, 0);

    // "__ident" is the last element inside "current", with its attributes in order.
    const auto tail = runTool ({"tail", "-c", "400", path});
    // Keeps what follows the last "<__ident", so an element written after it would appear in the
    // compared text.
    const auto afterIdent = tail.fromLastOccurrenceOf ("<__ident", false, false);
    // Splitting at blanks and line ends and joining with single spaces makes the check independent
    // of indentation and wrapping. Quotes get no special treatment, so "Sonaplex Pro" is split in
    // two and joined again.
    auto words = juce::StringArray::fromTokens (afterIdent, " \r\n", "");
    words.removeEmptyStrings();
    EXPECT_EQ (words.joinIntoString (" "),
               "type_tag=\"Sonaplex Pro_plugin_presets\" instance_tag=\"plugin_presets\" plugin_name=\"Sonaplex Pro\"/> </current>");

    // grep -c counts matching lines, not matches, so this relies on the writer putting each
    // element on its own line.
    EXPECT_EQ (runTool ({"grep", "-c", "<__metadata name=\"My Sound\"/>", path}).trim(), "1");
    // The tag is the bare parameter number; 49 is the highest index that fillState sets.
    EXPECT_EQ (runTool ({"grep", "-c", "<49>", path}).trim(), "1");
}

// Each kind of bad file must give its own message, leave the live state and the current preset as
// they were, and stay on disk byte for byte.
TEST_F (PresetFileTest, BadFilesFailClearlyAndLeaveStateAndFileUntouched)
{
    fillState (instance);
    ASSERT_TRUE (instance.target->savePreset (userRoot()->getChild ("Good")).wasOk());
    // Kept as text so that the "truncated" case can cut a real preset in half.
    const auto good = folders.user.getChildFile ("Good.preset").loadFileAsString();

    // 100000 opening tags of 9 bytes each, 900000 bytes in all, with no closing tag. The expected
    // message is about the depth, so the depth limit must be met before the missing closing tags
    // are reported.
    const auto deep = juce::String::repeatedString ("<current>", 100000);

    // Entity b stands for eight times a, and a for ten letters, so the attribute would expand to
    // 80. The text is well-formed; it has to be refused for holding a document type declaration at
    // all.
    const auto laughs = juce::String ("<?xml version=\"1.0\"?><!DOCTYPE current [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><current x=\"&b;\"/>");

    // Sizes are given explicitly because a case may hold a zero byte or bytes that aren't UTF-8; a
    // length taken from the string would end at the zero. The size must equal the literal's
    // length: "<current>" is 9, the zero 1 and "</current>" 10, hence 20. The text is compared
    // from its start, so a message may go on with details. Byte positions count from 0: in
    // "unmatched", 9 bytes of "<current>" and 8 of "<params>" put the closing tag at 17.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* expectedStart;
    } cases[] = {
        {"empty", {}, "The preset file is empty."},
        {"blank", {"  \r\n ", 5}, "The preset file is empty."},
        {"truncated", {good.toRawUTF8(), (size_t) good.getNumBytesAsUTF8() / 2}, "The preset file is not well-formed XML"},
        {"non-utf8", {"<current n=\"\xff\xfe\"/>", 17}, "The file is not UTF-8 text."},
        {"binary", {"<current>\0</current>", 20}, "The file holds binary data, not text."},
        {"entities", {laughs.toRawUTF8(), laughs.getNumBytesAsUTF8()}, "The preset file holds a document type declaration"},
        {"deep", {deep.toRawUTF8(), deep.getNumBytesAsUTF8()}, "The preset file is nested too deeply"},
        {"other root", {"<settings a=\"1\"/>", 17}, "The file is not a preset of this plug-in: its root element is \"settings\", not \"current\"."},
        {"no root", {"<?xml version=\"1.0\"?>", 21}, "The preset file is not well-formed XML"},
        {"unclosed", {"<current a=\"1\"><params>", 23}, "The preset file is not well-formed XML"},
        {"garbage", {"just some words", 15}, "The preset file is not well-formed XML"},
        {"inner instruction", {"<current><?><?></current>", 25}, "The preset file is not well-formed XML"},
        {"comment", {"<current><!-- hand edit --></current>", 37}, "The preset file holds a comment at byte 9, which presets never contain"},
        {"text", {"<current>words</current>", 24}, "The preset file holds text between elements at byte 9"},
        {"unmatched", {"<current><params></current>", 27}, "The preset file is not well-formed XML (a closing tag that matches no open element at byte 17)."},
    };

    // A good preset is current before the bad ones are tried, so that a failed load has something
    // to disturb.
    const auto current = instance.target->getCurrentPreset();
    const auto liveBefore = instance.store.getCurrent().toXmlString();

    for (const auto& c : cases)
    {
        const auto file = folders.user.getChildFile (juce::String (c.name) + ".preset");
        // Created empty and then appended to, because JUCE's replaceWithData deletes the file when
        // given no data, and the "empty" case needs a file that exists. Deleting first keeps the
        // append from adding to older content.
        file.deleteFile();
        file.create();
        file.appendData (c.bytes.getData(), c.bytes.getSize());

        const auto result = instance.target->loadPreset (userRoot()->getChild (file.getFileName()));
        EXPECT_TRUE (result.failed()) << c.name;
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.expectedStart)) << c.name << ": " << result.getErrorMessage();
        // Comparing the whole tree as text also catches a load that applied part of the file
        // before it failed.
        EXPECT_EQ (instance.store.getCurrent().toXmlString(), liveBefore) << c.name;
        EXPECT_TRUE (instance.target->getCurrentPreset()->isSameEntry (current)) << c.name;

        juce::MemoryBlock after;
        file.loadFileAsData (after);
        // A refused file may be the user's own work, so a failed load must not rewrite, trim or
        // remove it.
        EXPECT_EQ (after, c.bytes) << c.name;
    }
}

// Damage may hit a value and leave a valid file, so success is allowed here; what is ruled out is
// a failure that has already changed the live state.
TEST_F (PresetFileTest, RandomlyDamagedPresetsNeverHalfLoad)
{
    fillState (instance);
    ASSERT_TRUE (instance.target->savePreset (userRoot()->getChild ("Good")).wasOk());
    juce::MemoryBlock good;
    folders.user.getChildFile ("Good.preset").loadFileAsData (good);

    // A fixed seed repeats the same damage on each run, and the standard fixes the output of
    // mt19937. Plain remainders are used, as the library's distributions may differ between
    // implementations. The seed and round in a failure message are enough to find the bytes again.
    const auto seed = 20240611u;
    std::mt19937 random (seed);
    const auto file = folders.user.getChildFile ("Damaged.preset");

    for (int round = 0; round < 200; ++round)
    {
        // Starts from the good bytes each round, so damage doesn't pile up until no file could
        // load.
        auto bytes = good;
        // Between 1 and 8 writes: a remainder of 0 gives 1 and 7 gives 8. A write may hit the same
        // place twice or put back the byte already there, so a round can leave the file intact.
        const auto flips = 1 + (int) (random() % 8);

        for (int i = 0; i < flips; ++i)
            bytes[(int) (random() % bytes.getSize())] = (char) (random() % 256);

        file.replaceWithData (bytes.getData(), bytes.getSize());
        // Taken anew in each round, because an earlier round that loaded has changed the live
        // state.
        const auto liveBefore = instance.store.getCurrent().toXmlString();
        const auto result = instance.target->loadPreset (userRoot()->getChild ("Damaged.preset"));

        // Either the whole file applies, or nothing does.
        if (result.failed())
            EXPECT_EQ (instance.store.getCurrent().toXmlString(), liveBefore) << "seed " << seed << " round " << round;
        else
            EXPECT_TRUE (instance.store.getCurrent().getChildWithName ("params").isValid()) << "seed " << seed << " round " << round;
    }
}

// Covers both ways of reading a preset: a direct load, which must name the reason, and the step to
// the next one, which must leave the current preset alone.
TEST_F (PresetFileTest, APipeNamedLikeAPresetFailsAtOnceWherePresetsAreRead)
{
    fillState (instance);
    ASSERT_TRUE (instance.target->savePreset (userRoot()->getChild ("A")).wasOk());
    const auto pipe = folders.user.getChildFile ("B.preset");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto liveBefore = instance.store.getCurrent().toXmlString();

    // Opening the pipe would block for ever: bounded, not timed.
    const sonaplex::test::Watchdog watchdog ("loading and stepping past a pipe");
    const auto result = instance.target->loadPreset (userRoot()->getChild ("B.preset"));
    EXPECT_EQ (result.getErrorMessage(), "The file is a pipe, socket or device, not a regular file, and was not read.");
    EXPECT_EQ (instance.store.getCurrent().toXmlString(), liveBefore);

    // Stepping from A meets the pipe next; each try fails without waiting and A stays current.
    instance.target->loadNextPreset();
    // A step is answered after loadNextPreset has returned, so without this wait the test would
    // look at the current preset before the pipe had been tried.
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    instance.target->loadNextPreset();
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_EQ (instance.target->getCurrentPreset()->getName(), "A.preset");
}

// Data of a kind this build doesn't know must come back out unchanged, or saving here would lose
// what another build wrote.
TEST_F (PresetFileTest, AnObjectOfAnUnknownKindSurvivesLoadingAndSavingAgain)
{
    // The attribute order matters, because the saved element is compared with this text as a
    // whole.
    const juce::String kept = "<serialized_object wave=\"UklGRg==\" object_type=\"future_kind\" object_version=\"4\" object_property_name=\"sketch\">"
                              "<point x=\"1\" y=\"2\"/>"
                              "</serialized_object>";
    PresetFolders::writeFile (folders.user.getChildFile ("Future.preset"),
                              "<current><other><customPresetData>" + kept + "</customPresetData></other></current>");

    ASSERT_TRUE (instance.target->loadPreset (userRoot()->getChild ("Future.preset")).wasOk());
    const auto custom = instance.store.getCurrent().getChildWithName ("other").getChildWithName ("customPresetData");
    // Loading turns the child element into an object held by the property that
    // object_property_name names, which leaves no child behind.
    EXPECT_TRUE (custom.getProperty ("sketch").isObject());
    EXPECT_EQ (custom.getNumChildren(), 0);

    ASSERT_TRUE (instance.target->savePreset (userRoot()->getChild ("Again")).wasOk());
    const auto saved = juce::XmlDocument::parse (folders.user.getChildFile ("Again.preset"));
    ASSERT_NE (saved, nullptr);
    const auto* object = saved->getChildByName ("other")->getChildByName ("customPresetData")->getChildByName ("serialized_object");
    ASSERT_NE (object, nullptr);
    // Printed on one line and without the declaration, so that the saved file's indentation
    // doesn't enter the comparison.
    EXPECT_EQ (object->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), kept);

    // And the host state keeps it as well.
    const auto chunk = vesk::HostStateChunk::write (instance.store.getCurrent());
    const auto restored = vesk::HostStateChunk::read (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (restored.has_value());
    // Here the element is looked up as a child tree, not as the "sketch" property: reading the
    // chunk leaves it in its serialized form, unlike loading a preset.
    EXPECT_EQ (restored->getChildWithName ("other").getChildWithName ("customPresetData").getChildWithName ("serialized_object").getProperty ("wave").toString(), "UklGRg==");
}

// The file saved as "A" is renamed outside the program, so the name stored inside it disagrees
// with the file name, and the file name must win.
TEST_F (PresetFileTest, LoadNamesThePresetAfterItsFileAndReportsAForeignTypeTagOnce)
{
    fillState (instance);
    ASSERT_TRUE (instance.target->savePreset (userRoot()->getChild ("A")).wasOk());
    ASSERT_TRUE (folders.user.getChildFile ("A.preset").moveFileTo (folders.user.getChildFile ("B.preset")));
    ASSERT_TRUE (instance.target->loadPreset (userRoot()->getChild ("B.preset")).wasOk());
    EXPECT_EQ (instance.target->getMetadata().getName(), "B");

    // Drops records left by earlier work, so that the count of one below belongs to this load.
    vesk::SystemErrorBuffer::getInstance()->clearRecords();
    folders.user.getChildFile ("Foreign.preset").replaceWithText ("<current extra=\"kept\"><__ident type_tag=\"Other_presets\"/></current>");
    // A foreign type tag is a warning and not a refusal: the load succeeds, and an attribute the
    // program didn't write is kept as a property.
    ASSERT_TRUE (instance.target->loadPreset (userRoot()->getChild ("Foreign.preset")).wasOk());
    EXPECT_EQ (numQueuedErrors(), 1);
    EXPECT_EQ (vesk::SystemErrorBuffer::getInstance()->getFirstRecord().message, "File does not appear to be the right kind of preset.  Will try and load anyway.");
    EXPECT_EQ (instance.store.getCurrent().getProperty ("extra").toString(), "kept");
    EXPECT_FALSE (instance.store.getCurrent().getChildWithName ("__ident").isValid());
    // This file holds no metadata element at all, so the name can only come from the file.
    EXPECT_EQ (instance.target->getMetadata().getName(), "Foreign");
    // Leaves the shared buffer empty for the tests that run after this one.
    vesk::SystemErrorBuffer::getInstance()->clearRecords();
}

// Treating ".2" as a file extension would turn "Pad v1.2" into "Pad v1.preset", or cut the name
// shown after a load to "Pad v1".
TEST_F (PresetFileTest, AFullStopInsideTheNameKeepsTheWholeName)
{
    ASSERT_TRUE (instance.target->savePreset (userRoot()->getChild ("Pad v1.2")).wasOk());
    EXPECT_TRUE (folders.user.getChildFile ("Pad v1.2.preset").existsAsFile());
    EXPECT_FALSE (folders.user.getChildFile ("Pad v1.preset").exists());
    EXPECT_EQ (instance.target->getMetadata().getName(), "Pad v1.2");

    // Changes the name first, so that the check after the load can't pass on the name the save
    // left behind.
    instance.target->getMetadata().setName ("changed");
    ASSERT_TRUE (instance.target->loadPreset (userRoot()->getChild ("Pad v1.2.preset")).wasOk());
    EXPECT_EQ (instance.target->getMetadata().getName(), "Pad v1.2");

    ASSERT_TRUE (instance.target->savePreset (userRoot()->getChild ("Plain")).wasOk());
    EXPECT_TRUE (folders.user.getChildFile ("Plain.preset").existsAsFile());
}

// A refused save must leave no trace: no file, no new current preset and no call to the views.
TEST_F (PresetFileTest, SavingRefusesAReadOnlyFactoryFolderAndUnsafeNames)
{
    folders.factory.createDirectory();
    ::chmod (folders.factory.getFullPathName().toRawUTF8(), 0555);
    const auto factoryRoot = instance.target->getSuperRoot()->getChild ("main");
    LibraryFile::List roots;
    instance.target->getSuperRoot()->getChildFolders (roots);
    ASSERT_EQ (roots.size(), 2);
    EXPECT_TRUE (roots[1]->isReadOnly());
    EXPECT_FALSE (roots[0]->isReadOnly());
    // The target counts as writable as long as the user's root is, though the factory root beside
    // it is not.
    EXPECT_FALSE (instance.target->isReadOnly());

    int told = 0;
    // Registers a callback with the target for as long as the trigger lives; it counts into told,
    // which is declared first and so outlives it.
    vesk::ConfigurationTarget::RefreshTrigger trigger (*instance.target, [&]
                                                       { ++told; });
    const auto result = instance.target->savePreset (roots[1]->getChild ("Mine"));
    EXPECT_EQ (result.getErrorMessage(), "Trying to write into a read-only folder.");
    EXPECT_FALSE (folders.factory.getChildFile ("Mine.preset").exists());
    EXPECT_EQ (told, 0);
    EXPECT_EQ (instance.target->getCurrentPreset(), nullptr);

    // Taken literally, the name would put the file beside the user folder instead of in it, which
    // the next line rules out by looking there.
    EXPECT_TRUE (instance.target->savePreset (roots[0]->getChild ("../Escape")).failed());
    EXPECT_FALSE (folders.user.getParentDirectory().getChildFile ("Escape.preset").exists());
    // A null entry is accepted and answered with a message, so callers may pass on an empty
    // selection.
    EXPECT_EQ (instance.target->loadPreset (nullptr).getErrorMessage(), "No preset(s)");
    EXPECT_EQ (instance.target->loadPreset (roots[0]->getChild ("Missing.preset")).getErrorMessage(), "File not found");
}

// The default preset is found in any mix of upper and lower case, directly in a root and with the
// preset extension; the user's is taken before the factory's.
TEST_F (PresetFileTest, DefaultPresetPrefersTheUserFolder)
{
    const juce::String text ("<current marker=\"%\"/>");
    struct Case
    {
        const char* userFile;
        const char* factoryFile;
        const char* expectedMarker;
    };

    // The last two cases expect no default: one file lies in a subfolder and the other has the
    // wrong extension.
    for (const auto& c : {Case{"Default.preset", "default.preset", "user"}, Case{nullptr, "DEFAULT.preset", "factory"}, Case{"Sub/default.preset", nullptr, ""}, Case{"default.txt", nullptr, ""}})
    {
        // Removes the previous case's files, which could otherwise be found as this case's
        // default.
        folders.clear();
        folders.user.createDirectory();

        if (c.userFile != nullptr)
            PresetFolders::writeFile (folders.user.getChildFile (c.userFile), text.replace ("%", "user"));

        if (c.factoryFile != nullptr)
            PresetFolders::writeFile (folders.factory.getChildFile (c.factoryFile), text.replace ("%", "factory"));

        // A fresh instance for each case, so a marker applied by the case before can't be mistaken
        // for this one's.
        PresetInstance fresh (folders.temp.get().getChildFile ("settings-default.dat"));
        fresh.target->loadDefaultPreset();
        // On a machine slow beyond the opening's bound the disk's answer comes a moment later.
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        // An instance that found no default has no marker property, and a missing property reads
        // as empty text.
        EXPECT_EQ (fresh.store.getCurrent().getProperty ("marker").toString(), c.expectedMarker) << c.expectedMarker;
    }
}

// The presets folder on a disk that stalls while instances are made: each is made without the
// disk's answer, the folders are made and the default applied once it answers, but only over the
// state the instance opened with; a preset loaded meanwhile stays. The first instance's thread
// waits for the disk openingWaitMs at most, the second's not at all while the first's look is out:
// each is held to that claim with a second's margin for a loaded machine (the wait itself is a
// condition's; the call's own work takes a few milliseconds), far below the watchdog's hang.
TEST_F (PresetFileTest, InstancesOpenWhileThePresetsDiskStallsAndTakeTheDefaultOnceItAnswersUnlessReplaced)
{
    constexpr double loadMarginMs = 1000.0;
    const auto timedMs = [] (const std::function<void()>& call)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        call();
        return juce::Time::getMillisecondCounterHiRes() - started;
    };

    const juce::String text ("<current marker=\"%\"/>");
    folders.clear();
    folders.factory.createDirectory();
    PresetFolders::writeFile (folders.factory.getChildFile ("Default.preset"), text.replace ("%", "default"));
    PresetFolders::writeFile (folders.factory.getChildFile ("Other.preset"), text.replace ("%", "other"));

    // Made before the two instances, so that the looks they ask for are already held.
    sonaplex::test::HeldDiskLooks held;
    PresetInstance first (folders.temp.get().getChildFile ("settings-held-1.dat"));
    PresetInstance second (folders.temp.get().getChildFile ("settings-held-2.dat"));
    {
        // Lives for this block alone, so it bounds the two calls and not the waits further down.
        const sonaplex::test::Watchdog watchdog ("two instances' default presets while the disk stalls");
        const auto firstMs = timedMs ([&first]
                                      { first.target->loadDefaultPreset(); });
        const auto secondMs = timedMs ([&second]
                                       { second.target->loadDefaultPreset(); });
        EXPECT_LE (firstMs, vesk::ConfigurationTarget::openingWaitMs + loadMarginMs) << "the first instance's thread waited past the opening's bound";
        EXPECT_LE (secondMs, loadMarginMs) << "the second instance's thread waited though the first's look was out";
    }
    EXPECT_FALSE (folders.user.exists()) << "nothing is made on the thread that makes the instance";

    LibraryFile::List roots;
    second.target->getSuperRoot()->getChildFolders (roots);
    ASSERT_EQ (roots.size(), 2);
    const auto other = roots[1]->getChild ("Other.preset");
    // Released before the direct load. The second instance then has another preset before the wait
    // below for the answers, so its late default finds a state that is no longer the one it opened
    // with.
    held.release();
    ASSERT_TRUE (second.target->loadPreset (other).wasOk());

    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_TRUE (folders.user.isDirectory());
    EXPECT_EQ (first.store.getCurrent().getProperty ("marker").toString(), "default");
    EXPECT_EQ (second.store.getCurrent().getProperty ("marker").toString(), "other");
}

TEST_F (PresetFileTest, ARelativeLibraryDirectoryResolvesInTheUserFolder)
{
    // The working directory belongs to the whole process, so it is kept here and set back at the
    // end.
    const auto originalCwd = juce::File::getCurrentWorkingDirectory();
    // Makes a wrong result visible: a path resolved against the working directory would create
    // MyLibrary in the temporary folder, which is checked below.
    folders.temp.get().setAsCurrentWorkingDirectory();
    instance.store.getGlobalConfig().setValue ("library_directory", "MyLibrary");

    {
        // A second target on the same store, built after the setting is written. The block ends
        // its life before the setting is cleared again.
        vesk::PluginPresetConfigurationTarget relative (instance.router, &instance.store, &instance.targets);
        relative.loadDefaultPreset();
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        const auto root = relative.getSuperRoot()->getFirstRoot();
        EXPECT_EQ (root->getLocation(), vesk::getUserDataFolder().getChildFile ("MyLibrary/Presets/main").getFullPathName());
        EXPECT_TRUE (vesk::getUserDataFolder().getChildFile ("MyLibrary/Presets/main").isDirectory());
        EXPECT_FALSE (folders.temp.get().getChildFile ("MyLibrary").exists());
    }

    instance.store.getGlobalConfig().setValue ("library_directory", juce::var());
    originalCwd.setAsCurrentWorkingDirectory();
    // This folder was made under getUserDataFolder, so it is removed here by name.
    vesk::getUserDataFolder().getChildFile ("MyLibrary").deleteRecursively();
}

// An instance is built before the settings file has answered: its user presets root names the
// default folder until then, and the folder the user's "library_directory" names once the disk
// answers, or whenever the setting changes; the views are told each time.
TEST_F (PresetFileTest, TheUserRootFollowsTheLibraryFolderSettingOnceTheDiskAnswersAndAsItChanges)
{
    const auto settings = folders.temp.get().getChildFile ("settings-library.dat");
    const auto mine = folders.temp.get().getChildFile ("Mine");
    const auto other = folders.temp.get().getChildFile ("Other");
    ASSERT_TRUE (settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<config library_directory=\"" + mine.getFullPathName() + "\"/>\n"));

    // Optional so that the instance can be built inside the block that holds the disk and still be
    // alive after it.
    std::optional<PresetInstance> built;
    {
        vesk::test::HeldSettingsDisk held;
        built.emplace (settings);
        ASSERT_TRUE (held.holdsATaskWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        EXPECT_EQ (built->target->getSuperRoot()->getFirstRoot()->getLocation(), folders.user.getFullPathName());
    }

    // Counting starts once the instance exists, so the numbers cover just the two changes of
    // folder: the setting read from disk and the one set below.
    int numTold = 0;
    const vesk::ConfigurationTarget::RefreshTrigger told (*built->target, [&numTold]
                                                          { ++numTold; });
    vesk::test::waitUntilKnown (built->store.getGlobalConfig());
    EXPECT_EQ (built->target->getSuperRoot()->getFirstRoot()->getLocation(), mine.getChildFile ("Presets/main").getFullPathName());
    // Still two: the new folder takes the place of the default one and isn't added beside it.
    EXPECT_EQ (built->target->getSuperRoot()->getNumRoots(), 2);
    EXPECT_EQ (numTold, 1);

    built->store.getGlobalConfig().setValue ("library_directory", other.getFullPathName());
    // Checked with no wait after setValue, so the root must change, and the views be told, within
    // that call.
    EXPECT_EQ (built->target->getSuperRoot()->getFirstRoot()->getLocation(), other.getChildFile ("Presets/main").getFullPathName());
    EXPECT_EQ (numTold, 2);
}

// Tags are matched with upper and lower case told apart, and a target takes itself off the list
// when it is destroyed; otherwise the list would keep a pointer to a dead object.
TEST_F (PresetFileTest, TargetListFindsByExactInstanceTagAndForgetsDestroyedTargets)
{
    EXPECT_EQ (instance.targets.findByInstanceTag ("plugin_presets"), instance.target.get());
    EXPECT_EQ (instance.targets.findByInstanceTag ("Plugin_Presets"), nullptr);
    EXPECT_EQ (instance.target->getTypeTag(), "Sonaplex Pro_plugin_presets");
    EXPECT_EQ (instance.target->getName(), "Plugin Presets");
    instance.target.reset();
    EXPECT_EQ (instance.targets.size(), 0);
}
} // namespace
