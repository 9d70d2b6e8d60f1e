// A file read once serves both its digest and its decoder: the reader sees every byte in order,
// the digest it leaves behind is the file's own, a check waiting on a promised read gets it, and a
// promise never kept leaves the check to read the file itself.
#include "AudioTestLibraries.h"
#include "ExternalTools.h"
#include "MessagePump.h"
#include "TestEnvironment.h"
#include "VoiceTestRig.h"
#include "WaitLimit.h"

#include <CommonSource/Audio/Library/FileHashCheck.h>
#include <Source/Constants/LibraryFolders.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <map>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;

namespace
{
/** Counts the opens of the files in a folder by anyone, as the kernel tells them (inotify), from
    its making on. */
class OpenCounter
{
public:
    explicit OpenCounter (const juce::File& folder)
        : fd (inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd >= 0)
            watch = inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_OPEN);
    }
    ~OpenCounter()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool isWatching() const noexcept { return fd >= 0 && watch >= 0; }
    /** Whether the kernel dropped events (its queue overflowed): the counts are then too low. */
    bool lostSome() const noexcept { return overflowed; }

    /** The opens told so far, by file name (they are queued as the files are opened). */
    std::map<juce::String, int> counts()
    {
        alignas (inotify_event) char buffer[1 << 16];
        for (;;)
        {
            const auto got = ::read (fd, buffer, sizeof (buffer));
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                if ((event->mask & IN_Q_OVERFLOW) != 0)
                    overflowed = true;
                else if (event->len > 0)
                    ++opens[juce::String::fromUTF8 (event->name)];
                at += static_cast<ssize_t> (sizeof (inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    int fd = -1, watch = -1;
    bool overflowed = false;
    std::map<juce::String, int> opens;
};

/** The file's MD5 as coreutils' md5sum gives it. */
juce::String md5sum (const juce::File& file)
{
    return sonaplex::test::runProcess ({"md5sum", file.getFullPathName()}).output.upToFirstOccurrenceOf (" ", false, false).trim();
}

class FileReadOnceTest : public ::testing::Test
{
protected:
    sonaplex::test::ScopedTempFolder scratch;
    const juce::File folder{scratch.get()};

    /** A library of 120 sounds of its own (no digest of them remembered, no decoded copy alive). */
    juce::File library;
    juce::Array<juce::File> files;
    std::unique_ptr<OpenCounter> opens;

    /** Grows the library named name and watches the opens of its sounds from now on. */
    void growWatchedLibrary (const juce::String& name)
    {
        library = grownCopyOfRealLibrary (name, 120);
        ASSERT_TRUE (library.isDirectory());
        const auto media = getLibrariesFolder().getSiblingFile ("grown media " + name);
        files = media.findChildFiles (juce::File::findFiles, false);
        ASSERT_GT (files.size(), 100);
        opens = std::make_unique<OpenCounter> (media);
        ASSERT_TRUE (opens->isWatching());
    }

    /** Expects each of the library's sounds opened once so far. */
    void expectEachOpenedOnce()
    {
        auto counted = opens->counts();
        ASSERT_FALSE (opens->lostSome());
        juce::StringArray notOnce;
        for (const auto& file : files)
            if (counted[file.getFileName()] != 1)
                notOnce.add (file.getFileName() + " " + juce::String (counted[file.getFileName()]) + "x");
        EXPECT_TRUE (notOnce.isEmpty()) << notOnce.size() << " of " << files.size() << " files not opened once: " << notOnce.joinIntoString (", ").substring (0, 400);
    }

    /** A file of size bytes no two chunks of which are alike. */
    juce::File make (const juce::String& name, size_t size, uint32_t seed)
    {
        juce::MemoryBlock bytes (size);
        auto* p = static_cast<uint8_t*> (bytes.getData());
        for (size_t i = 0; i < size; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            p[i] = static_cast<uint8_t> (seed >> 24);
        }
        const auto file = folder.getChildFile (name);
        // JUCE deletes a file replaced with no data; an empty one is made instead.
        if (size == 0)
            file.create();
        else
            file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }
};
} // namespace

TEST_F (FileReadOnceTest, TheReaderGetsEveryByteInOrderAndTheDigestIsTheFilesOwn)
{
    // Empty, smaller than a chunk, and several chunks with a ragged end.
    for (const size_t size : {size_t (0), size_t (1000), size_t (3 << 18) + 12345})
    {
        SCOPED_TRACE (size);
        const auto file = make ("bytes" + juce::String (static_cast<int> (size)), size, static_cast<uint32_t> (size) + 7);
        juce::MemoryBlock seen;
        juce::int64 expectedOffset = 0, reportedSize = -1;
        const auto whole = FileHashCheck::readRemembering (
            file,
            []
            { return false; },
            [&] (const uint8_t* bytes, size_t count, juce::int64 offset, juce::int64 fileBytes)
            {
                EXPECT_EQ (offset, expectedOffset);
                expectedOffset += static_cast<juce::int64> (count);
                reportedSize = fileBytes;
                seen.append (bytes, count);
            });
        ASSERT_TRUE (whole);
        juce::MemoryBlock original;
        file.loadFileAsData (original);
        EXPECT_TRUE (seen == original);
        if (size > 0)
        {
            EXPECT_EQ (reportedSize, static_cast<juce::int64> (size));
        }

        const auto direct = md5sum (file);
        EXPECT_EQ (FileHashCheck::md5Of (file).value_or (""), direct);
        EXPECT_EQ (FileHashCheck::rememberedMd5Of (file, {}).value_or (""), direct);
    }
}

TEST_F (FileReadOnceTest, AFileChangedAfterItsReadIsDigestedAfresh)
{
    const auto file = make ("changing", 5000, 1);
    ASSERT_TRUE (FileHashCheck::readRemembering (file, {}, [] (const uint8_t*, size_t, juce::int64, juce::int64) {}));
    const auto first = FileHashCheck::rememberedMd5Of (file, {});
    make ("changing", 5000, 2);
    EXPECT_NE (FileHashCheck::rememberedMd5Of (file, {}).value_or (""), first.value_or (""));
    EXPECT_EQ (FileHashCheck::rememberedMd5Of (file, {}).value_or (""), md5sum (file));
}

TEST_F (FileReadOnceTest, ACheckWaitsForAPromisedReadAndAPromiseNeverKeptLeavesItToTheCheck)
{
    const auto kept = make ("kept", 70000, 3);
    const auto broken = make ("broken", 70000, 4);
    const auto keptDigest = md5sum (kept), brokenDigest = md5sum (broken);
    ASSERT_EQ (keptDigest.length(), 32);

    std::future<std::optional<juce::String>> waiting;
    {
        FileHashCheck::ReadPromise promise ({kept.getFullPathName(), broken.getFullPathName()});
        waiting = std::async (std::launch::async, [&]
                              { return FileHashCheck::rememberedMd5Of (kept, {}); });
        // The check waits while the read is only promised.
        EXPECT_EQ (waiting.wait_for (std::chrono::milliseconds (100)), std::future_status::timeout);
        ASSERT_TRUE (FileHashCheck::readRemembering (kept, {}, {}, &promise));
        ASSERT_EQ (waiting.wait_for (std::chrono::milliseconds (sonaplex::test::waitLimitMs)), std::future_status::ready);
        EXPECT_EQ (waiting.get().value_or (""), keptDigest);
        // The promise ends here with broken never read.
    }
    auto unkept = std::async (std::launch::async, [&]
                              { return FileHashCheck::rememberedMd5Of (broken, {}); });
    ASSERT_EQ (unkept.wait_for (std::chrono::milliseconds (sonaplex::test::waitLimitMs)), std::future_status::ready);
    EXPECT_EQ (unkept.get().value_or (""), brokenDigest);

    // A check asked to stop while it waits on a promise gives up instead of waiting on.
    const auto third = make ("third", 1000, 5);
    FileHashCheck::ReadPromise promise (juce::StringArray (third.getFullPathName()));
    std::atomic<bool> stop{false};
    auto stopped = std::async (std::launch::async, [&]
                               { return FileHashCheck::rememberedMd5Of (third, [&]
                                                                        { return stop.load(); }); });
    stop = true;
    ASSERT_EQ (stopped.wait_for (std::chrono::milliseconds (sonaplex::test::waitLimitMs)), std::future_status::ready);
    EXPECT_FALSE (stopped.get().has_value());
}

TEST_F (FileReadOnceTest, OnlyRegularFilesAreRead)
{
    const auto fifo = folder.getChildFile ("fifo.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    bool called = false;
    EXPECT_FALSE (FileHashCheck::readRemembering (fifo, {}, [&] (const uint8_t*, size_t, juce::int64, juce::int64)
                                                  { called = true; }));
    EXPECT_FALSE (called);
    EXPECT_FALSE (FileHashCheck::readRemembering (folder.getChildFile ("missing.wav"), {}, {}));
    EXPECT_FALSE (FileHashCheck::md5Of (folder).has_value());
}

TEST_F (FileReadOnceTest, AReadOfALibraryOpensEachOfItsSoundFilesOnce)
{
    // Each sound is hashed for the check and decoded, from one open.
    growWatchedLibrary ("Opened Once");
    if (HasFatalFailure())
        return;

    VoiceTestRig rig;
    ASSERT_TRUE (rig.chooseAndWait (library.getFullPathName()));
    EXPECT_EQ (rig.events.outcomes, std::vector<bool>{true}) << rig.events.messages.joinIntoString ("\n");
    expectEachOpenedOnce();

    // What was read plays: the digests checked and the audio decoded from those reads.
    ASSERT_TRUE (rig.loadAndPlay (library.getFullPathName()));
    EXPECT_GT (rig.voice->getDecodedBytes(), 0);
    EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
}

TEST_F (FileReadOnceTest, FourVoicesChoosingOneLibraryAtOnceOpenEachOfItsSoundFilesOnce)
{
    // The voices that do not look ahead themselves wait for the one that does to promise its
    // files: their checks then take the digests from its decode rather than read the files too.
    growWatchedLibrary ("Opened Once By Four");
    if (HasFatalFailure())
        return;

    std::vector<std::unique_ptr<VoiceTestRig>> rigs;
    for (int v = 0; v < 4; ++v)
        rigs.push_back (std::make_unique<VoiceTestRig>());
    for (auto& rig : rigs)
        rig->voice->chooseLibrary (library.getFullPathName(), {}, {});
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&rigs]
                                            {
                                                for (auto& rig : rigs)
                                                {
                                                    rig->voice->deliverReports();
                                                    if (rig->voice->isAwaitingOutcome() || rig->events.outcomes.empty())
                                                        return false;
                                                }
                                                return true; },
                                            sonaplex::test::waitLimitMs));
    for (auto& rig : rigs)
        EXPECT_EQ (rig->events.outcomes, std::vector<bool>{true}) << rig->events.messages.joinIntoString ("\n");
    expectEachOpenedOnce();
}
