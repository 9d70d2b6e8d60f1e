/*
 * Runs the crash submitter against a local HTTP server and checks what arrives there, what is
 * refused and what is dropped at shutdown. The endpoint and the number of accepted reports belong
 * to the process, not to one submitter, so the tests share them and their order matters. Tests
 * that need a certain number of posts first check how much of the allowance is left. Holding the
 * server's replies keeps one post in flight while the queue behind it is examined.
 */
#include "LocalHttpServer.h"
#include "Watchdog.h"

#include <vesk_core/diagnostics/CrashSubmitter.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
using sonaplex::test::LocalHttpServer;
using vesk::CrashSubmitter;

// Every test posts to its own server on 127.0.0.1, never anywhere else, and never through a proxy.
class CrashSubmitterTest : public ::testing::Test
{
protected:
    // Runs once, before the first test's server and submitter exist, so no thread of these tests
    // can read the environment while it changes.
    static void SetUpTestSuite()
    {
        for (const auto* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv (name);

        setenv ("no_proxy", "*", 1);
        setenv ("NO_PROXY", "*", 1);
    }

    void SetUp() override
    {
        // The server member is constructed before SetUp runs, so its port is already known here.
        ASSERT_TRUE (CrashSubmitter::setEndpoint (server.getBaseAddress() + "/reports"));
    }

    void TearDown() override
    {
        // Lets a held request finish before the server member is destroyed. The endpoint is
        // cleared because it outlives the test and would otherwise still name this server's port.
        server.holdReplies (false);
        CrashSubmitter::setEndpoint ({});
    }

    static int remainingReports()
    {
        // The process may have maxReports + 1 reports accepted; with a total of 31 and 5 accepted
        // so far, 26 remain.
        return CrashSubmitter::maxReports + 1 - CrashSubmitter::getNumReportsAccepted();
    }

    LocalHttpServer server;
};

TEST_F (CrashSubmitterTest, ReportsArePostedInOrderWithTheirThreeFields)
{
    ASSERT_GE (remainingReports(), 3) << "the process's report limit was used up by an earlier test";

    // The texts hold characters that have a meaning in a form body (&, =, %, +) and one outside
    // ASCII, so they come back unchanged only if the submitter escapes them.
    const juce::String texts[] = {"ERROR [vesk_core/x.cpp/62] first & second = third",
                                  juce::CharPointer_UTF8 ("NOTICE sp\xc3\xa4t %20 +plus"),
                                  "third"};

    // Stays in scope until the three requests have arrived, since letting go of the last reference
    // drops reports still waiting.
    const juce::SharedResourcePointer<CrashSubmitter> submitter;

    for (const auto& text : texts)
        EXPECT_TRUE (submitter->addReport (text));

    ASSERT_TRUE (server.waitForRequests (3, sonaplex::test::waitLimitMs));
    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto& r = requests.getReference (i);
        EXPECT_EQ (r.method, "POST");
        EXPECT_EQ (r.path, "/reports/error-reporting.php");
        EXPECT_EQ (r.contentType, "application/x-www-form-urlencoded");
        EXPECT_EQ (r.fields.getAllKeys(), juce::StringArray ({"report", "plugin", "userdata"}));
        EXPECT_EQ (r.fields["report"], texts[i]);
        EXPECT_EQ (r.fields["plugin"], "Sonaplex Pro");
        EXPECT_EQ (r.fields["userdata"], "");
    }
}

TEST_F (CrashSubmitterTest, UserDataIsTheTextCurrentWhenEachReportIsPosted)
{
    ASSERT_GE (remainingReports(), 2);
    CrashSubmitter submitter;
    submitter.setUserData ("before");

    server.holdReplies (true);
    ASSERT_TRUE (submitter.addReport ("A"));
    // Once A has reached the server it is no longer in the queue, so the count of waiting reports
    // below covers B alone.
    ASSERT_TRUE (server.waitForRequests (1, sonaplex::test::waitLimitMs));

    // B waits behind A's post; it is queued before the change and posted after it.
    ASSERT_TRUE (submitter.addReport ("B"));
    EXPECT_EQ (submitter.getNumWaitingReports(), 1);
    // Must come before the replies are released: once A is answered, B may be posted at any moment
    // with whatever user data is then set.
    submitter.setUserData ("after");
    server.holdReplies (false);

    ASSERT_TRUE (server.waitForRequests (2, sonaplex::test::waitLimitMs));
    const auto requests = server.getRequests();
    EXPECT_EQ (requests[0].fields["report"], "A");
    EXPECT_EQ (requests[0].fields["userdata"], "before");
    EXPECT_EQ (requests[1].fields["report"], "B");
    EXPECT_EQ (requests[1].fields["userdata"], "after");
}

TEST_F (CrashSubmitterTest, WithoutAnEndpointNothingIsAcceptedOrPosted)
{
    CrashSubmitter::setEndpoint ({});
    EXPECT_TRUE (CrashSubmitter::getEndpoint().isEmpty());

    const auto acceptedBefore = CrashSubmitter::getNumReportsAccepted();
    CrashSubmitter submitter;
    EXPECT_FALSE (submitter.addReport ("nowhere to go"));
    EXPECT_EQ (CrashSubmitter::getNumReportsAccepted(), acceptedBefore);
    EXPECT_EQ (submitter.getNumWaitingReports(), 0);

    // Nothing is expected, so this waits out its full 300 ms.
    EXPECT_FALSE (server.waitForRequests (1, 300));
}

TEST_F (CrashSubmitterTest, OnlyHttpAddressesAreAcceptedAsEndpoints)
{
    struct Case
    {
        const char* address;
        bool accepted;
        const char* endpoint;
    };

    const Case cases[] = {
        {"https://reports.example.org", true, "https://reports.example.org/error-reporting.php"},
        {"http://127.0.0.1:8080/crash", true, "http://127.0.0.1:8080/crash/error-reporting.php"},
        {"  http://127.0.0.1:8080/  ", true, "http://127.0.0.1:8080/error-reporting.php"},
        {"ftp://reports.example.org", false, nullptr},
        {"file:///etc/passwd", false, nullptr},
        {"javascript:alert(1)", false, nullptr},
        {"reports.example.org", false, nullptr},
        {"http://", false, nullptr},
    };

    for (const auto& c : cases)
    {
        // A known endpoint is set before each case, so a refused address can be seen to leave the
        // previous one in place instead of clearing it.
        ASSERT_TRUE (CrashSubmitter::setEndpoint ("http://127.0.0.1:1/previous"));
        EXPECT_EQ (CrashSubmitter::setEndpoint (c.address), c.accepted) << c.address;

        const auto expected = c.accepted ? juce::String (c.endpoint) : juce::String ("http://127.0.0.1:1/previous/error-reporting.php");
        EXPECT_EQ (CrashSubmitter::getEndpoint().toString (false), expected) << c.address;
    }
}

TEST_F (CrashSubmitterTest, LastReleaseEndsWithinItsLimitAbandoningAPostTheServerNeverAnswers)
{
    ASSERT_GE (remainingReports(), 3);
    server.holdReplies (true);

    // The last reference of the process goes, as when the last plug-in instance closes.
    auto submitter = std::make_unique<juce::SharedResourcePointer<CrashSubmitter>>();
    // A count of 1 proves that no other reference is left, so the reset below really destroys the
    // submitter.
    ASSERT_EQ (submitter->getReferenceCount(), 1);
    ASSERT_TRUE ((*submitter)->addReport ("in flight"));
    ASSERT_TRUE (server.waitForRequests (1, sonaplex::test::waitLimitMs));
    ASSERT_TRUE ((*submitter)->addReport ("waiting 1"));
    ASSERT_TRUE ((*submitter)->addReport ("waiting 2"));

    // The server took the post and never answers: the post is abandoned, never waited out.
    const auto abandonedBefore = CrashSubmitter::getNumPostsAbandoned();
    {
        const sonaplex::test::Watchdog watchdog ("the last release of the submitter");
        submitter.reset();
    }
    EXPECT_EQ (CrashSubmitter::getNumPostsAbandoned(), abandonedBefore + 1) << "shutdown waited for the endpoint";

    // Frees the server to take further connections; while it held the reply it could not have
    // recorded a second request, and the check below would prove nothing.
    server.holdReplies (false);
    EXPECT_FALSE (server.waitForRequests (2, 500)) << "waiting reports are dropped at shutdown";
}

TEST_F (CrashSubmitterTest, ReportsRacingTheSharedSubmittersShutdownAreSafe)
{
    // Threads take and drop references while adding reports, so the shared submitter is
    // created and destroyed many times under their feet (run under the sanitizers).
    std::vector<std::thread> threads;

    // Four threads make 50 attempts each, 200 in all, far more than the process may have accepted,
    // so refusals are raced as well as posts.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([t]
                              {
                                  for (int i = 0; i < 50; ++i)
                                  {
                                      const juce::SharedResourcePointer<CrashSubmitter> submitter;
                                      submitter->setUserData ("thread " + juce::String (t));
                                      submitter->addReport ("race " + juce::String (t) + "/" + juce::String (i));
                                  } });

    for (auto& t : threads)
        t.join();

    EXPECT_LE (CrashSubmitter::getNumReportsAccepted(), CrashSubmitter::maxReports + 1);

    // How many requests arrive depends on timing, since shutdown drops waiting reports; only their
    // contents can be checked.
    for (const auto& r : server.getRequests())
        EXPECT_TRUE (r.fields["report"].startsWith ("race ")) << r.fields["report"];
}

// Defined last: it uses up the process's allowance, which later tests in the same process would need.
TEST_F (CrashSubmitterTest, AtMostThirtyOneReportsArePostedPerProcess)
{
    // Depends on what earlier tests used up, and may be 0, in which case the waits in the loop
    // return at once.
    const auto remaining = remainingReports();
    ASSERT_GE (remaining, 0);

    // Two submitters one after the other, as with a plug-in instance closed and another opened.
    for (int round = 0; round < 2; ++round)
    {
        const juce::SharedResourcePointer<CrashSubmitter> submitter;

        for (int i = 0; i < 20; ++i)
            submitter->addReport ("report " + juce::String (round * 20 + i));

        // Let this submitter post what it accepted before it goes.
        const auto expectedSoFar = juce::jmin (remaining, (round + 1) * 20);
        EXPECT_TRUE (server.waitForRequests (expectedSoFar, sonaplex::test::waitLimitMs));
    }

    EXPECT_FALSE (server.waitForRequests (remaining + 1, 500));
    EXPECT_EQ (server.getRequests().size(), remaining);
    EXPECT_EQ (CrashSubmitter::getNumReportsAccepted(), CrashSubmitter::maxReports + 1);

    CrashSubmitter another;
    EXPECT_FALSE (another.addReport ("the 32nd")) << "no later submitter of the process takes more";
}
} // namespace
