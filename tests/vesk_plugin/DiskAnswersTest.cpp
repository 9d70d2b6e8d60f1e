// Saves of presets and settings onto a disk that is full or read-only: run by DiskAnswers.sh
// under the shared disk-answers tool, which gives the folder named by SONAPLEX_DISK_ANSWER_FOLDER
// that answer (SONAPLEX_DISK_ANSWER) after copying in the whole preset and settings file the
// script left there. Skipped when run without it.
#include <vesk_core/utils/SystemErrorBuffer.h>
#include <vesk_plugin/presets/LibraryDiskFile.h>
#include <vesk_plugin/store/GlobalConfig.h>

#include <HeldSettingsDisk.h>
#include <MessagePump.h>
#include <WaitLimit.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct DiskAnswer
{
    juce::String answer;
    juce::File folder;
    // What the words say of the disk's state.
    juce::String state;
};

DiskAnswer getDiskAnswer()
{
    const auto* answer = std::getenv ("SONAPLEX_DISK_ANSWER");
    const auto* folder = std::getenv ("SONAPLEX_DISK_ANSWER_FOLDER");

    if (answer == nullptr || folder == nullptr)
        return {};

    const juce::String name (answer);
    return {name, juce::File (juce::String (folder)), name == "full" ? "is full. Free some space on it, then try again." : "is read-only. Mount it for writing again"};
}

// Files a failed write may have left in the folder: the hidden ones it writes first.
juce::StringArray leftovers (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".*"))
        if (file.getFileName().startsWith (".new-") || file.getFileName().startsWith (".settings.dat."))
            names.add (file.getFileName());
    return names;
}
} // namespace

// The preset saved before stays whole, a new one is not made, no half file is left, and the
// refusal names the disk's state, its folder and what mends it.
TEST (DiskAnswersTest, APresetSaveOnTheDiskKeepsTheLastWholePresetAndSaysWhy)
{
    const auto disk = getDiskAnswer();
    if (disk.answer.isEmpty())
        GTEST_SKIP() << "run by DiskAnswers.sh";

    const auto old = disk.folder.getChildFile ("Old.preset");
    const auto before = old.loadFileAsString();
    ASSERT_TRUE (before.contains ("<current")) << "the script leaves a whole preset there";

    const vesk::LibraryFile::Ptr root (new vesk::LibraryDiskFile (disk.folder, "User", nullptr, true));
    // Long enough that a disk with no room left takes none of it.
    const auto text = "<current big=\"" + juce::String::repeatedString ("x", 64 * 1024) + "\"/>";

    struct Case
    {
        const char* name;
        bool replaces;
    };
    for (const auto& c : {Case{"Old.preset", true}, Case{"New.preset", false}})
    {
        SCOPED_TRACE (c.name);
        auto entry = root->getChild (c.name);
        const auto result = c.replaces ? entry->write (text) : entry->writeNew (text);
        ASSERT_TRUE (result.failed());
        const auto words = result.getErrorMessage();
        EXPECT_TRUE (words.contains ("The disk holding " + disk.folder.getFullPathName().quoted() + " " + disk.state)) << words;
        EXPECT_TRUE (words.startsWith ("The preset \"" + juce::String (c.name).upToLastOccurrenceOf (".", false, false) + "\" was not saved: ")) << words;
        EXPECT_EQ (old.loadFileAsString(), before);
        EXPECT_FALSE (disk.folder.getChildFile ("New.preset").exists());
        EXPECT_EQ (leftovers (disk.folder).joinIntoString (", "), "");
    }
}

// A settings save on the disk: the last whole file stays, the refusal is told once with the
// disk's state, however often the save is tried again, and the change stays to be saved.
TEST (DiskAnswersTest, ASettingsSaveOnTheDiskKeepsTheLastWholeFileAndIsToldOnce)
{
    const auto disk = getDiskAnswer();
    if (disk.answer.isEmpty())
        GTEST_SKIP() << "run by DiskAnswers.sh";

    const auto file = disk.folder.getChildFile ("settings.dat");
    const auto before = file.loadFileAsString();
    ASSERT_TRUE (before.contains ("kept=\"1\"")) << "the script leaves a whole settings file there";
    auto* errors = vesk::SystemErrorBuffer::getInstance();
    errors->clearRecords();
    {
        juce::ValueTree root ("store");
        vesk::GlobalConfig config (vesk::ValueTreePath (root, "/config"), file);
        vesk::test::waitUntilKnown (config);
        EXPECT_EQ ((int) config.getProperty ("kept"), 1);
        config.setValue ("big", juce::String::repeatedString ("y", 64 * 1024));

        for (int tries = 0; tries < 3; ++tries)
        {
            config.poll();
            ASSERT_TRUE (sonaplex::test::pumpUntil ([&config]
                                                    { return !config.isLookPending(); },
                                                    sonaplex::test::waitLimitMs));
        }

        EXPECT_TRUE (config.isDirty());
        ASSERT_EQ (errors->getNumRecords(), 1);
        const auto words = errors->getFirstRecord().message;
        EXPECT_TRUE (words.contains ("The disk holding " + disk.folder.getFullPathName().quoted() + " " + disk.state)) << words;
        EXPECT_TRUE (words.startsWith ("Could not write to configuration file " + file.getFullPathName())) << words;
        EXPECT_EQ (file.loadFileAsString(), before);
        EXPECT_EQ (leftovers (disk.folder).joinIntoString (", "), "");
    }
    vesk::SettingsFile::finishWrites();
    errors->clearRecords();
}
