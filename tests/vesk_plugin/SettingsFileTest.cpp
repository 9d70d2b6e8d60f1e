// The settings file as a module reads and writes it: writers in other modules and processes lose
// nothing of each other's, saves land in the order asked however long the disk holds them, a lock
// held elsewhere puts a save off until it is free, and the module's end waits a bounded time in
// all for the last saves, leaving a stalled disk what it holds.
#include "StoreTestSupport.h"

#include <ErrorLogFixture.h>
#include <ExternalTools.h>
#include <HeldSettingsDisk.h>
#include <MessagePump.h>
#include <TestEnvironment.h>
#include <gtest/gtest.h>
#include <platform/ModuleKeeper.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using sonaplex::test::pumpUntil;
using sonaplex::test::waitLimitMs;
using vesk::GlobalConfig;
using vesk::SettingsFile;
using vesk::test::HeldSettingsDisk;
using vesk::test::waitUntilKnown;

// The settings file's keys, sorted; none when it is missing or unreadable.
juce::StringArray keysIn (const juce::File& file)
{
    juce::StringArray keys;

    if (const auto xml = juce::XmlDocument::parse (file))
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            keys.add (xml->getAttributeName (i));

    keys.sort (true);
    return keys;
}

juce::StringArray keysNamed (std::initializer_list<const char*> prefixes, int count)
{
    juce::StringArray keys;

    for (const auto* prefix : prefixes)
        for (int i = 0; i < count; ++i)
            keys.add (juce::String (prefix) + juce::String (i));

    keys.sort (true);
    return keys;
}

// An instance's settings object: dirty with key = value, then gone, its last save handed over.
void setAndLetGo (const juce::File& file, const juce::String& key, const juce::var& value)
{
    juce::ValueTree root ("store");
    GlobalConfig config (vesk::ValueTreePath (root, "/config"), file);
    config.setValue (juce::Identifier (key), value);
}

// The lock another program takes on the settings file's folder, as the plug-in does.
class LockHeldElsewhere
{
public:
    explicit LockHeldElsewhere (const juce::File& folder)
        : fd (::open (folder.getChildFile (SettingsFile::lockFileName).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        struct flock whole
        {
        };
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        isHeld = fd >= 0 && ::fcntl (fd, F_OFD_SETLK, &whole) == 0;
    }

    ~LockHeldElsewhere() { release(); }

    void release()
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

    bool isHeld = false;

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (LockHeldElsewhere)
};

struct SettingsFileTest : vesk_test::ErrorLogFixture
{
    void TearDown() override
    {
        // What this test handed over lands before its folder goes.
        SettingsFile::finishWrites();
        ErrorLogFixture::TearDown();
    }

    sonaplex::test::ScopedTempFolder folder;
    juce::File file = folder.get().getChildFile ("settings.dat");
};

// Each writer reads, merges and replaces the file under the lock: two of them writing keys of
// their own at once, each with its own copy of the code (the VST3 and the LV2 module in one host,
// or two programs, each call on files slowed as on a network disk), keep every key of both.
TEST_F (SettingsFileTest, TwoWritersAtOnceInTwoModulesOrTwoProcessesLoseNoKey)
{
    constexpr int count = 100;

    {
        SCOPED_TRACE ("two modules in one process");
        const juce::File module (SETTINGS_MODULE_PATH);
        std::vector<void*> modules;
        using Write = int (*) (const char*, const char*, int);
        std::vector<Write> writes;

        // A copy under each name: the loader takes one path once, and a plug-in's two modules are
        // two files.
        for (const auto* name : {"vst3.so", "lv2.so"})
        {
            const auto copy = folder.get().getChildFile (name);
            ASSERT_TRUE (module.copyFileTo (copy));
            modules.push_back (::dlopen (copy.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL));
            ASSERT_NE (modules.back(), nullptr) << ::dlerror();
            writes.push_back (reinterpret_cast<Write> (::dlsym (modules.back(), "writeSettingKeys")));
            ASSERT_NE (writes.back(), nullptr);
        }

        std::atomic<bool> go{false};
        std::atomic<int> written{0};
        const auto path = file.getFullPathName().toStdString();
        std::vector<std::thread> writers;
        for (std::size_t i = 0; i < writes.size(); ++i)
            writers.emplace_back ([&, i]
                                  {
                                      while (!go.load())
                                          std::this_thread::yield();
                                      written += writes[i] (path.c_str(), i == 0 ? "vst3_" : "lv2_", count); });
        go = true;
        for (auto& writer : writers)
            writer.join();
        for (auto* loaded : modules)
            ::dlclose (loaded);

        EXPECT_EQ (written.load(), 2 * count);
        EXPECT_EQ (keysIn (file), keysNamed ({"vst3_", "lv2_"}, count));
    }

    {
        SCOPED_TRACE ("two processes, each call on files slowed");
        ASSERT_TRUE (file.deleteFile());
        std::vector<pid_t> probes;
        // Under the address sanitizer the leak check stops a process's threads with ptrace at its
        // exit, which a process strace already traces cannot allow: off in the probes only, every
        // other check on.
        const auto asanOptions = juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {});
        const auto probeAsanOptions = "ASAN_OPTIONS=" + (asanOptions.isEmpty() ? juce::String() : asanOptions + " ") + "detect_leaks=0";
        for (const auto* prefix : {"first_", "second_"})
        {
            const auto log = folder.get().getChildFile (juce::String (prefix) + "probe.log");
            probes.push_back (sonaplex::test::startProcess ({"env", probeAsanOptions, "strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=%file,read,write", "-e", "inject=%file,read,write:delay_enter=2ms", SETTINGS_MODULE_PROBE_PATH, SETTINGS_MODULE_PATH, file.getFullPathName(), prefix, juce::String (count)},
                                                            log));
            ASSERT_GT (probes.back(), 0);
        }

        for (std::size_t i = 0; i < probes.size(); ++i)
        {
            const auto status = sonaplex::test::waitForChildEnd (probes[i], 10 * waitLimitMs);
            ASSERT_TRUE (status.has_value());
            EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0)
                << folder.get().getChildFile (i == 0 ? "first_probe.log" : "second_probe.log").loadFileAsString();
        }

        EXPECT_EQ (keysIn (file), keysNamed ({"first_", "second_"}, count));
    }
}

// One file's saves run one at a time in the order asked, however long the disk holds the first:
// instances' last saves and a live one's, queued behind a save on the disk, leave the newest.
TEST_F (SettingsFileTest, SavesOfOneFileLandInTheOrderAskedWhileTheDiskHoldsTheFirst)
{
    juce::ValueTree root ("store");
    std::optional<GlobalConfig> live;
    live.emplace (vesk::ValueTreePath (root, "/config"), file);
    waitUntilKnown (*live);

    {
        HeldSettingsDisk held;
        live->setValue ("order", 1);
        live->poll();
        ASSERT_TRUE (held.holdsATaskWhileTheMessageLoopRunsOn (waitLimitMs));

        for (int i = 2; i <= 5; ++i)
            setAndLetGo (file, "order", i);

        // The live object's change made while its save is on the disk goes with its next one.
        live->setValue ("order", 6);
        live.reset();
    }

    ASSERT_TRUE (vesk::test::waitForSettingsAnswers (waitLimitMs));
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("order"), 6);
}

// A stamp tells two versions of the file apart only once the file is older than the file
// system's clock tick: a file deleted and made again at once may get the same inode number, the
// same times and the same size (an editor test's settings, rewritten right after the last test's
// save, were taken for that save's). A look given a young file's stamp reads the file; one given
// a settled stamp that still matches does not.
TEST_F (SettingsFileTest, AYoungFileIsReadEvenWhenItsStampMatchesTheOneTheAskerKnew)
{
    using Outcome = SettingsFile::Answer::Outcome;
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<config RunTourOnOpen=\"1\"/>\n"));
    const auto settings = SettingsFile::forFile (file);
    const auto now = settings->readNow();
    ASSERT_EQ (now.outcome, Outcome::read);
    ASSERT_FALSE (now.stamp.settled);

    struct Case
    {
        bool settled;
        Outcome expected;
    };

    for (const auto& c : {Case{false, Outcome::read}, Case{true, Outcome::unchanged}})
    {
        // What the asker knew: an earlier version with this very stamp.
        auto known = now.stamp;
        known.settled = c.settled;
        std::optional<SettingsFile::Answer> answer;
        settings->look (known, [&answer] (SettingsFile::Answer a)
                        { answer = std::move (a); });
        ASSERT_TRUE (pumpUntil ([&answer]
                                { return answer.has_value(); },
                                waitLimitMs))
            << c.settled;
        EXPECT_EQ (answer->outcome, c.expected) << c.settled;

        if (c.expected == Outcome::read)
        {
            EXPECT_EQ (answer->tree.getProperty ("RunTourOnOpen").toString(), "1");
        }
    }
}

// A program that used the settings without an instance ends them at JUCE's shutdown: its last
// save is on the disk and the settings thread has been joined when the shutdown is done, not left
// idle for the process's end to cut off.
TEST_F (SettingsFileTest, JucesShutdownWritesTheLastSaveAndEndsTheSettingsThread)
{
    {
        juce::ValueTree root ("store");
        GlobalConfig config (vesk::ValueTreePath (root, "/config"), file);
        waitUntilKnown (config);
        config.setValue ("last", 7);
    }

    // What JUCE's shutdown does first; the test program's own shutdown later finds nothing left.
    juce::DeletedAtShutdown::deleteAll();

    EXPECT_FALSE (SettingsFile::isThreadRunning());
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("last"), 7);
}

// A save that finds the lock held by another writer is put off, never waits for it beyond its
// bound, and is written once the lock is free. At the module's end a lock held for good has the
// last save given up within the bound, and the log says so.
TEST_F (SettingsFileTest, ASaveFindingTheLockHeldElsewhereIsPutOffAndWrittenOnceItIsFree)
{
    createLogFile();
    juce::ValueTree root ("store");
    std::optional<GlobalConfig> config;
    config.emplace (vesk::ValueTreePath (root, "/config"), file);
    waitUntilKnown (*config);

    {
        LockHeldElsewhere other (folder.get());
        ASSERT_TRUE (other.isHeld);
        const auto putOffBefore = SettingsFile::getNumPutOff();
        config->setValue ("first", 1);
        config->poll();

        ASSERT_TRUE (pumpUntil ([&]
                                { return SettingsFile::getNumPutOff() > putOffBefore; },
                                waitLimitMs));
        EXPECT_TRUE (config->isLookPending());
        EXPECT_FALSE (file.exists());
    }

    ASSERT_TRUE (pumpUntil ([&]
                            { return !config->isLookPending(); },
                            waitLimitMs));
    EXPECT_FALSE (config->isDirty());
    EXPECT_EQ (keysIn (file), juce::StringArray ("first"));

    LockHeldElsewhere forGood (folder.get());
    ASSERT_TRUE (forGood.isHeld);
    config->setValue ("second", 2);
    config.reset();
    EXPECT_FALSE (SettingsFile::finishWrites());
    EXPECT_EQ (keysIn (file), juce::StringArray ("first"));
    EXPECT_TRUE (readRecordLines().joinIntoString ("\n").contains ("Settings not written to " + file.getFullPathName() + " (second): another program kept the file locked."))
        << readRecordLines().joinIntoString ("\n");
}

// Sixteen instances go with a setting unsaved: each hands its save over and goes at once. The
// module's end waits for them all together, a bounded time: on a healthy disk they are written by
// then; on a stalled one the end returns, the log names what waits, and the thread left behind
// writes it all once the disk answers.
TEST_F (SettingsFileTest, TheEndWaitsABoundedTimeInAllForTheLastSavesAndLeavesAStalledDiskWhatItHolds)
{
    createLogFile();
    constexpr int instances = 16;

    for (const bool stalled : {false, true})
    {
        SCOPED_TRACE (stalled ? "the disk stalls" : "the disk answers");
        const auto settings = folder.get().getChildFile (stalled ? "stalled.dat" : "healthy.dat");
        std::optional<HeldSettingsDisk> held;
        if (stalled)
            held.emplace();

        for (int i = 0; i < instances; ++i)
            setAndLetGo (settings, "unsaved_" + juce::String (i), i);

        EXPECT_EQ (SettingsFile::finishWrites(), !stalled);

        if (!stalled)
        {
            EXPECT_EQ (keysIn (settings), keysNamed ({"unsaved_"}, instances));
            continue;
        }

        EXPECT_FALSE (settings.exists());
        EXPECT_TRUE (SettingsFile::isThreadRunning());
        const auto log = readRecordLines().joinIntoString ("\n");
        for (int i = 0; i < instances; ++i)
            EXPECT_TRUE (log.contains ("unsaved_" + juce::String (i))) << log;
        EXPECT_TRUE (log.contains ("Settings not written to " + settings.getFullPathName())) << log;
        EXPECT_TRUE (log.contains ("its folder did not answer within a second")) << log;

        held->release();
        EXPECT_TRUE (pumpUntil ([&]
                                { return keysIn (settings) == keysNamed ({"unsaved_"}, instances); },
                                waitLimitMs));
        EXPECT_TRUE (pumpUntil ([]
                                { return !SettingsFile::isThreadRunning(); },
                                waitLimitMs));
    }
}
} // namespace

namespace
{
// The process's threads, as the system lists them.
int numThreadsOfThisProcess()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

// Instance after instance ends while the settings folder stalls, as a host's scan makes and deletes
// them: each end returns within its bound (the first waits it, the later ones not again), one
// settings thread is left with all that waits, the module stays loaded for it, and the process's
// threads do not grow from one instance to the next. Once the disk answers, everything is written
// and the thread ends.
TEST_F (SettingsFileTest, InstanceAfterInstanceEndingOnAStalledDiskLeavesOneThreadAndKeepsTheModule)
{
    createLogFile();
    constexpr int cycles = 8;
    const auto settings = folder.get().getChildFile ("stalled.dat");
    std::optional<HeldSettingsDisk> held;
    held.emplace();
    std::optional<int> threadsAfterTheFirst;

    for (int i = 0; i < cycles; ++i)
    {
        SCOPED_TRACE ("instance " + std::to_string (i));
        setAndLetGo (settings, "cycle_" + juce::String (i), i);

        const auto began = std::chrono::steady_clock::now();
        EXPECT_FALSE (SettingsFile::finishWrites());
        const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - began).count();
        // The claimed bound, checked well below a hang.
        EXPECT_LT (tookMs, 5 * SettingsFile::endWaitMs);
        EXPECT_TRUE (SettingsFile::isThreadRunning());

        const auto threads = numThreadsOfThisProcess();
        if (!threadsAfterTheFirst.has_value())
            threadsAfterTheFirst = threads;
        EXPECT_LE (threads, *threadsAfterTheFirst);
    }

    EXPECT_TRUE (sonaplex::platform::isThisModuleKept());
    EXPECT_EQ (held->getNumHeld(), 1);
    EXPECT_FALSE (settings.exists());

    held.reset();
    EXPECT_TRUE (pumpUntil ([&]
                            { return keysIn (settings) == keysNamed ({"cycle_"}, cycles); },
                            waitLimitMs))
        << keysIn (settings).joinIntoString (" ");
    EXPECT_TRUE (pumpUntil ([]
                            { return !SettingsFile::isThreadRunning(); },
                            waitLimitMs));
}

// A write cut short (its thread held on a stalled disk until the process ended, a crash) leaves
// its temporary beside the file: the next write under the folder's lock removes it, and leaves
// every other file of the folder as it was.
TEST_F (SettingsFileTest, TheNextWriteRemovesATemporaryAWriteCutShortLeft)
{
    const auto left = folder.get().getChildFile (".settings.dat.Ab3xYz");
    const auto other = folder.get().getChildFile (".settings.dat.kept-longer");
    ASSERT_TRUE (left.replaceWithText ("<config half="));
    ASSERT_TRUE (other.replaceWithText ("not ours"));

    setAndLetGo (file, "written", 1);
    EXPECT_TRUE (SettingsFile::finishWrites());

    EXPECT_EQ (keysIn (file), juce::StringArray ("written"));
    EXPECT_FALSE (left.exists());
    EXPECT_TRUE (other.existsAsFile());
    juce::StringArray names;
    for (const auto& entry : folder.get().findChildFiles (juce::File::findFiles, false, ".settings.dat.*"))
        names.add (entry.getFileName());
    EXPECT_EQ (names, juce::StringArray (".settings.dat.kept-longer"));
}
} // namespace
