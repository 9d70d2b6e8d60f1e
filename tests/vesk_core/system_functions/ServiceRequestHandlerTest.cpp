/*
 * Drives a service request handler through a message router, as its callers would. The handler
 * registers itself with the router when constructed, so the tests send numbered requests to the
 * router and look at what comes back. A reply travels either through the data pointer given with
 * the request or, for an error report, into the process-wide error buffer that the fixture empties
 * before each test.
 */
#include "../utils/ErrorLogFixture.h"

#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/system_functions/ServiceRequestHandler.h>

#include <chrono>
#include <thread>

namespace
{
struct ServiceRequestHandlerTest : public vesk_test::ErrorLogFixture
{
    // Declared before the handler, which is built from it; members are destroyed in reverse order,
    // so the router outlives the handler.
    vesk::MessageRouter router;
    vesk::ServiceRequestHandler handler{router};

    juce::int64 requestTimeMs()
    {
        // Starts at the epoch, so a request nobody answers returns 0 and fails the lower bound in
        // the test.
        juce::Time time;
        router.sendRequest ({9002, {}}, &time);
        return time.toMilliseconds();
    }
};

juce::int64 systemClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count();
}
} // namespace

TEST_F (ServiceRequestHandlerTest, RegistersForEveryServiceId)
{
    for (int id = 9000; id <= 9007; ++id)
        EXPECT_EQ (router.getNumRegistrations (id), 1) << id;

    EXPECT_FALSE (router.hasHandlerList (8999));
    EXPECT_FALSE (router.hasHandlerList (9008));
}

TEST_F (ServiceRequestHandlerTest, CurrentTimeAgreesWithTheSystemClock)
{
    const auto before = systemClockMs();
    const auto answered = requestTimeMs();
    const auto after = systemClockMs();
    EXPECT_GE (answered, before);
    EXPECT_LE (answered, after);

    // The clock moves on with the system's: bracketed again, however long the sleep took.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    const auto beforeLater = systemClockMs();
    const auto later = requestTimeMs();
    const auto afterLater = systemClockMs();
    // Both times are cut to whole milliseconds, yet a sleep of at least 200 ms still leaves a
    // difference of 200 or more.
    EXPECT_GE (later - answered, 200);
    EXPECT_GE (later, beforeLater);
    EXPECT_LE (later, afterLater);
}

TEST_F (ServiceRequestHandlerTest, ErrorRequestReportsItsValueAsText)
{
    const std::vector<std::pair<juce::var, juce::String>> cases{{"Library folder missing", "Library folder missing"},
                                                                {5, "5"}};

    for (const auto& [value, text] : cases)
    {
        buffer().clearRecords();
        router.sendRequest ({9007, value}, nullptr);

        ASSERT_EQ (buffer().getNumRecords(), 1);
        const auto record = buffer().getFirstRecord();
        EXPECT_EQ (record.severity, 2);
        EXPECT_EQ (record.message, text);
        // The same number stands in the log line expected in ErrorReporterTest, so the two change
        // together.
        EXPECT_EQ (record.line, "62");
        EXPECT_TRUE (record.file.endsWith ("ServiceRequestHandler.cpp")) << record.file;
    }
}

TEST_F (ServiceRequestHandlerTest, OtherRequestsAndMessagesLeaveDataUntouched)
{
    // 9002 and 9007 are left out because they act: 9002 fills a juce::Time through the pointer,
    // which here leads to an int. 12 lies outside the registered range.
    for (const int id : {9000, 9001, 9003, 9004, 9005, 9006, 12})
    {
        int data = 1234;
        router.sendRequest ({id, "x"}, &data);
        router.sendMessage ({id, "x"});
        EXPECT_EQ (data, 1234) << id;
    }

    router.sendMessage ({9007, "a message, not a request"});
    EXPECT_EQ (buffer().getNumRecords(), 0);
}
