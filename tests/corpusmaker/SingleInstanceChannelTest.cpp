/*
 * Lets several channel objects on one temporary folder play the part of separate program starts
 * and checks which of them may run. A first claim takes the lock and listens on a socket; a later
 * claim sends its folder there and either gets an answer and returns false, or returns true with a
 * problem text and runs on its own. The first answers from the message loop, so a later claim that
 * expects an answer has to run on another thread while the test thread pumps messages. Broken
 * setups are made by hand with plain system calls: a stale socket, a linked lock, a full queue.
 */
#include "MessagePump.h"
#include "TestEnvironment.h"

#include <corpusmaker/app/SingleInstanceChannel.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using corpusmaker::SingleInstanceChannel;

namespace
{
// A later start's claim, handing folder to the first, made on a thread of its own while this
// (message) thread runs the loop the first answers from; true once it has ended.
bool claimBesideTheMessageThread (SingleInstanceChannel& later, const juce::String& folder)
{
    // Atomic because the claiming thread sets it while this thread polls it from the message loop.
    std::atomic<bool> finished{false};
    std::thread start ([&]
                       {
                           later.claim ([] (const juce::String&) { return juce::String(); }, folder);
                           finished = true; });
    // Pumping has to come before the join: a join first would block the message thread, and the
    // first start could then never answer.
    const auto ended = sonaplex::test::pumpUntil ([&]
                                                  { return finished.load(); },
                                                  sonaplex::test::waitLimitMs);
    // Joined even when the wait ran out, since destroying a thread that is still joinable ends the
    // whole program, and the thread uses locals of this function.
    start.join();
    return ended;
}
} // namespace

TEST (SingleInstanceChannelTest, ASecondStartHandsItsFolderToTheFirstOnTheMessageThreadAndGetsItsAnswer)
{
    sonaplex::test::ScopedTempFolder temp;
    juce::StringArray requests;
    bool onMessageThread = false;
    {
        // The inner scope ends the first channel before the socket file is looked for below.
        SingleInstanceChannel first (temp.get());
        ASSERT_TRUE (first.claim ([&] (const juce::String& folder)
                                  {
                                      requests.add (folder);
                                      onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                                      return "took \"" + folder + "\""; }));
        EXPECT_TRUE (first.getProblem().isEmpty());

        // No folder (only to the front), a plain one, and one beyond ASCII.
        const juce::String folders[] = {{}, "/media/My Drums (2021)", juce::String (juce::CharPointer_UTF8 ("/media/\xc3\x9cn\xc3\xaf"
                                                                                                            "c\xc3\xb6"
                                                                                                            "d\xc3\xa9 \xe5\x90\x8d"))};
        for (int i = 0; i < 3; ++i)
        {
            // The later start waits for the answer, which needs this (the message) thread: it runs on another.
            SingleInstanceChannel second (temp.get());
            std::atomic<bool> finished{false};
            // Starts at the value the test rejects, so the expectation holds only if the claim
            // itself returned false. It needs no atomic, as it is read after the join.
            bool claimed = true;
            std::thread later ([&]
                               {
                                   // This start's own handler returns an empty string, so an
                                   // answer beginning with \"took\" can only come from the first
                                   // start's handler.
                                   claimed = second.claim ([] (const juce::String&) { return juce::String(); }, folders[i]);
                                   finished = true; });
            EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                                    { return finished.load(); },
                                                    sonaplex::test::waitLimitMs))
                << i;
            later.join();
            EXPECT_FALSE (claimed) << i;
            EXPECT_TRUE (second.wasOtherSignalled()) << i;
            // The answer quotes the folder, so the first round, with no folder, expects took \"\"
            // and still shows that a request arrived.
            EXPECT_EQ (second.getAnswer(), "took \"" + folders[i] + "\"") << i;
            // One request per start, neither lost nor repeated. It is an ASSERT because the next
            // line reads the entry at index i.
            ASSERT_EQ (requests.size(), i + 1);
            EXPECT_EQ (requests[i], folders[i]);
        }
        EXPECT_TRUE (onMessageThread);
    }

    // The first one has gone and took its socket file with it.
    const auto socketFile = temp.get().getChildFile ("corpusmaker.socket");
    EXPECT_FALSE (socketFile.exists());

    // One that died left it: the next first start listens there all the same, and is reached.
    const auto stale = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte before the end of sun_path, so the
    // path keeps its terminating zero.
    std::strncpy (address.sun_path, socketFile.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
    ASSERT_EQ (::bind (stale, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
    ::close (stale);
    ASSERT_TRUE (socketFile.exists());

    // A bind to an existing path fails, so this start can listen only if the stale file is cleared
    // out of the way first.
    SingleInstanceChannel next (temp.get());
    EXPECT_TRUE (next.claim ([] (const juce::String& folder)
                             { return "next took " + folder; }));
    EXPECT_TRUE (next.getProblem().isEmpty()) << next.getProblem();
    SingleInstanceChannel later (temp.get());
    EXPECT_TRUE (claimBesideTheMessageThread (later, "/media/x"));
    // Being signalled shows that the new first start is reached through the same path the dead
    // socket occupied.
    EXPECT_TRUE (later.wasOtherSignalled());
    EXPECT_EQ (later.getAnswer(), "next took /media/x");
}

TEST (SingleInstanceChannelTest, AFileWhereItsFolderMustBeIsNamedAndTheProgramStillRuns)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto configHome = temp.get().getChildFile ("config home");
    ASSERT_TRUE (configHome.replaceWithText ("a file, where XDG_CONFIG_HOME should name a folder"));
    // The channel's folder lies two levels below a plain file, so it cannot be created.
    SingleInstanceChannel channel (configHome.getChildFile ("Vantric/Corpusmaker"));
    EXPECT_TRUE (channel.claim ([] (const juce::String&)
                                { return juce::String(); }));
    // The text names the ancestor that is the obstacle, not the deeper folder that was asked for.
    EXPECT_EQ (channel.getProblem(), configHome.getFullPathName() + " is a file, not a folder");
}

TEST (SingleInstanceChannelTest, ALockThatIsALinkIsNeverFollowedAndNothingIsMadeWhereItLeads)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto folder = temp.get().getChildFile ("run/Corpusmaker");
    const auto elsewhere = temp.get().getChildFile ("elsewhere");
    const auto target = elsewhere.getChildFile ("notes.txt");

    // The broken link matters on its own: opening it with O_CREAT would create the file it points
    // to.
    for (const auto targetExists : {false, true})
    {
        SCOPED_TRACE (targetExists ? "a link to a file" : "a broken link");
        // Clears the link and the target of the round before, so both rounds begin with two empty
        // folders.
        ASSERT_TRUE (folder.deleteRecursively() && elsewhere.deleteRecursively());
        ASSERT_TRUE (folder.createDirectory() && elsewhere.createDirectory());
        if (targetExists)
        {
            ASSERT_TRUE (target.replaceWithText ("the user's"));
        }
        const auto lock = folder.getChildFile ("corpusmaker.lock");
        // symlink does not need its target to exist, which is how the first round gets a broken
        // link.
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), lock.getFullPathName().toRawUTF8()), 0);

        {
            // The channel is gone before the checks below, so they also cover whatever it does
            // when it is destroyed.
            SingleInstanceChannel channel (folder);
            EXPECT_TRUE (channel.claim ([] (const juce::String&)
                                        { return juce::String(); }))
                << "without its lock a start runs alone";
            // Only the beginning is compared; the reason after the colon is left open.
            EXPECT_TRUE (channel.getProblem().startsWith ("cannot open the lock " + lock.getFullPathName() + ": ")) << channel.getProblem();
        }

        EXPECT_EQ (target.existsAsFile(), targetExists);
        EXPECT_EQ (targetExists ? target.loadFileAsString() : juce::String(), targetExists ? "the user's" : "");
        // Counts everything in the folder, so a file made there under another name would be
        // noticed too.
        EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), targetExists ? 1 : 0);
        // The link itself must survive as well, neither deleted nor replaced by a real lock file.
        EXPECT_TRUE (lock.isSymbolicLink());
    }
}

TEST (SingleInstanceChannelTest, DefaultFolderPrefersTheRuntimeFolder)
{
    // The variable belongs to the whole process, so its value is kept here and put back at the end
    // for the tests that run later.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    sonaplex::test::ScopedTempFolder temp;
    setenv ("XDG_RUNTIME_DIR", temp.get().getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (SingleInstanceChannel::defaultFolder(), temp.get().getChildFile ("Corpusmaker"));
    unsetenv ("XDG_RUNTIME_DIR");
    // With the variable unset the folder has to fall inside the test home, not in the home of
    // whoever runs the tests.
    EXPECT_TRUE (SingleInstanceChannel::defaultFolder().isAChildOf (sonaplex::test::getTestHome()));
    if (previous.isNotEmpty())
        setenv ("XDG_RUNTIME_DIR", previous.toRawUTF8(), 1);
}

TEST (SingleInstanceChannelTest, WhenTheFirstCannotListenALaterStartRunsOnItsOwnAndSaysWhy)
{
    // A folder where the socket goes: the first start cannot listen, so no later start can reach it.
    sonaplex::test::ScopedTempFolder temp;
    const auto socketPath = temp.get().getChildFile ("corpusmaker.socket");
    ASSERT_TRUE (socketPath.createDirectory());
    int requests = 0;
    SingleInstanceChannel first (temp.get());
    // The claim succeeds although listening fails: not being reachable is reported as a problem
    // but does not keep the program from running.
    ASSERT_TRUE (first.claim ([&] (const juce::String&)
                              {
                                  ++requests;
                                  return juce::String(); }));
    EXPECT_TRUE (first.getProblem().startsWith ("cannot listen on " + socketPath.getFullPathName())) << first.getProblem();
    // This start met no other one; the flag is for a later start that finds a first it cannot talk
    // to.
    EXPECT_FALSE (first.foundUnreachableInstance());

    // Tried without and with a folder, since both kinds of start must end the same way.
    for (const juce::String folder : {"", "/media/x"})
    {
        SingleInstanceChannel later (temp.get());
        EXPECT_TRUE (later.claim ([] (const juce::String&)
                                  { return juce::String(); },
                                  folder))
            << folder;
        EXPECT_TRUE (later.foundUnreachableInstance()) << folder;
        EXPECT_FALSE (later.wasOtherSignalled()) << folder;
        EXPECT_EQ (later.getProblem(), "another Corpusmaker runs but cannot be reached at " + socketPath.getFullPathName()) << folder;
    }
    // Gives a request that was wrongly queued for the message thread the chance to arrive before
    // the count is read.
    sonaplex::test::pumpMessages (30);
    EXPECT_EQ (requests, 0);
}

TEST (SingleInstanceChannelTest, WhenTheFirstDoesNotAnswerALaterStartRunsOnItsOwnSaysWhyAndTheFirstLeavesItsRequest)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto socketPath = temp.get().getChildFile ("corpusmaker.socket").getFullPathName();
    // Both halves below expect this same text, whether the connection was taken without an answer
    // or never taken.
    const auto doesNotAnswer = "another Corpusmaker runs at " + socketPath + " but did not answer within 10 s";

    // A first whose message thread does not come to the request while the later start waits
    // (this thread, which runs the later start, is that message thread), as when it is stopped:
    // the request is withdrawn, and the first leaves it when it gets there.
    {
        juce::StringArray requests;
        SingleInstanceChannel first (temp.get());
        ASSERT_TRUE (first.claim ([&] (const juce::String& folder)
                                  {
                                      requests.add (folder);
                                      return juce::String ("took it"); }));
        // This claim runs directly on the message thread, so the first's handler cannot run until
        // the claim has given up.
        SingleInstanceChannel later (temp.get());
        EXPECT_TRUE (later.claim ([] (const juce::String&)
                                  { return juce::String(); },
                                  "/media/x"));
        // A silent first counts as unreachable too; wasOtherSilent tells this case from a socket
        // that cannot be connected to.
        EXPECT_TRUE (later.foundUnreachableInstance());
        EXPECT_TRUE (later.wasOtherSilent());
        EXPECT_FALSE (later.wasOtherSignalled());
        EXPECT_EQ (later.getProblem(), doesNotAnswer);

        // A start that waits for it is answered, and only its request is carried out: the
        // withdrawn one came first, so it has been left by the time this one's answer is here.
        SingleInstanceChannel next (temp.get());
        EXPECT_TRUE (claimBesideTheMessageThread (next, "/media/y"));
        EXPECT_TRUE (next.wasOtherSignalled());
        EXPECT_EQ (next.getAnswer(), "took it");
        // Had the withdrawn request been carried out, the list would read /media/x|/media/y.
        EXPECT_EQ (requests.joinIntoString ("|"), "/media/y");
    }

    // One that holds the lock and listens but takes no connection, its queue full.
    const auto lock = ::open (temp.get().getChildFile ("corpusmaker.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE (lock, 0);
    // An flock belongs to the open file description, so another open of the same file conflicts
    // with it even within this process.
    ASSERT_EQ (::flock (lock, LOCK_EX | LOCK_NB), 0);
    const auto listening = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, socketPath.toRawUTF8(), sizeof (address.sun_path) - 1);
    // The bind needs the path to be free, which it is because the first channel removed its socket
    // file at the end of the block above.
    ASSERT_EQ (::bind (listening, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
    // With a backlog of 0 Linux still queues one connection, which the connect below uses up; a
    // further connect finds the queue full.
    ASSERT_EQ (::listen (listening, 0), 0);
    const auto queued = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ (::connect (queued, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);

    SingleInstanceChannel later (temp.get());
    EXPECT_TRUE (later.claim ([] (const juce::String&)
                              { return juce::String(); },
                              "/media/x"));
    EXPECT_TRUE (later.foundUnreachableInstance());
    EXPECT_TRUE (later.wasOtherSilent());
    EXPECT_EQ (later.getProblem(), doesNotAnswer);
    for (const auto descriptor : {queued, listening, lock})
        ::close (descriptor);
}
