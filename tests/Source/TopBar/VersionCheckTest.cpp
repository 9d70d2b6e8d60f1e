/*
 * Runs version checks against a local HTTP server and compares the messages they send, in order.
 * start() sends the popup message at once and reads the version file away from the message thread;
 * the outcome arrives while the message loop is pumped, and isReading() turns false. One test
 * feeds a table of published texts, others cover unusable addresses, held replies, time-outs,
 * deletion and a second start. The last test calls the text decoder directly.
 */
#include "VersionCheckFixture.h"

#include <Source/TopBar/ServerTextReader.h>

#include <LocalHttpServer.h>
#include <MessagePump.h>
#include <Watchdog.h>
#include <gtest/gtest.h>

namespace
{
using sonaplex::test::LocalHttpServer;
using sonaplex::test::pumpMessages;
using sonaplex::test::pumpUntil;
using namespace sonaplex::test::topbar;
using sonaplex::test::LocalHttpServer;

// Takes ints so that hex values, characters and zeros can stand in one list. Each is cut down to a
// single byte, so 'v' becomes 0x76.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;

    for (const auto v : values)
    {
        const auto byte = (juce::uint8) v;
        block.append (&byte, 1);
    }

    return block;
}

// strlen leaves out the closing NUL, so "v1.1.4" gives 6 bytes. With it the body would count as
// text holding a NUL byte and be refused. Bodies that need zeros are made with bytes() instead.
juce::MemoryBlock utf8 (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}

juce::MemoryBlock join (juce::MemoryBlock a, const juce::MemoryBlock& b)
{
    a.append (b.getData(), b.getSize());
    return a;
}

juce::StringArray sequence (std::initializer_list<juce::String> items)
{
    juce::StringArray result;

    for (const auto& item : items)
        result.add (item);

    return result;
}

// One reply of the server and the complete list of messages a check must send for it.
struct PublishedVersion
{
    const char* what;
    int status;
    juce::MemoryBlock body;
    juce::StringArray expected;
};

// These are whole entries as the recorder writes them, "address: value". A text that can be used
// gives popup, newer or same, and popup again; anything else gives popup and unavailable, with no
// second popup.
const juce::String popup ("toggleOsc: ShowVersionUpdaterPopup");
const juce::String newer ("notify/show_version_updater: true");
const juce::String same ("notify/show_version_updater: false");
const juce::String unavailable ("notify/show_version_unavailable_updater: ");

std::vector<PublishedVersion> publishedVersions()
{
    // Filled with a letter, so that the body is plain text without NUL bytes and can be refused
    // only for its length.
    juce::MemoryBlock tenMegabytes (10 * 1024 * 1024);
    tenMegabytes.fillWith ('v');

    // The text is compared exactly, with no trimming, case folding or ordering: "v1.1.4\n",
    // "V1.1.4" and the lower "v1.0.0" all count as newer. Only a byte-order mark is dropped first.
    // The limit is 10 characters, not bytes: "v1.1.4-rc1" has 10 and is accepted, "v1.1.4-rc10"
    // has 11 and is not. With status 404 even the matching text is unavailable.
    return {
        {"the built-in version", 200, utf8 ("v1.1.4"), {popup, same, popup}},
        {"a higher version", 200, utf8 ("v1.1.5"), {popup, newer, popup}},
        {"a lower version", 200, utf8 ("v1.0.0"), {popup, newer, popup}},
        {"the version and a line end", 200, utf8 ("v1.1.4\n"), {popup, newer, popup}},
        {"the version after a blank", 200, utf8 (" v1.1.4"), {popup, newer, popup}},
        {"other case", 200, utf8 ("V1.1.4"), {popup, newer, popup}},
        {"exactly 10 characters", 200, utf8 ("v1.1.4-rc1"), {popup, newer, popup}},
        {"11 characters", 200, utf8 ("v1.1.4-rc10"), {popup, unavailable}},
        {"10 characters in 20 bytes", 200, utf8 ("v\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"), {popup, newer, popup}},
        {"11 characters in 22 bytes", 200, utf8 ("v\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"), {popup, unavailable}},
        {"the version after a UTF-8 byte-order mark", 200, join (bytes ({0xef, 0xbb, 0xbf}), utf8 ("v1.1.4")), {popup, same, popup}},
        {"the version in UTF-16 with its mark", 200, bytes ({0xff, 0xfe, 'v', 0, '1', 0, '.', 0, '1', 0, '.', 0, '4', 0}), {popup, same, popup}},
        {"bytes that are not UTF-8", 200, bytes ({0x80, 0x81, 0x9f}), {popup, newer, popup}},
        {"binary with NUL bytes", 200, join (utf8 ("v1.1.4"), bytes ({0, 1, 2})), {popup, unavailable}},
        {"an HTML page", 200, utf8 ("<html><body>Maintenance</body></html>"), {popup, unavailable}},
        {"10 MB", 200, tenMegabytes, {popup, unavailable}},
        {"an empty file", 200, {}, {popup, unavailable}},
        {"a 404 page holding the version", 404, utf8 ("v1.1.4"), {popup, unavailable}},
        {"a server error", 500, utf8 ("v1.1.5"), {popup, unavailable}},
    };
}

class VersionCheckTest : public VersionCheckFixture
{
};

TEST_F (VersionCheckTest, PublishedTextsGiveTheirMessagesInOrder)
{
    for (const auto& row : publishedVersions())
    {
        SCOPED_TRACE (row.what);
        server.setReply (versionFileRequestPath, row.status, row.body);
        messages.clear();

        VersionCheck check (router);
        check.start();
        ASSERT_TRUE (pumpUntil ([&]
                                { return !check.isReading(); },
                                sonaplex::test::waitLimitMs));

        EXPECT_EQ (messages, row.expected);
    }

    // One request for each row, which also shows that a failed reply such as the 404 or the 500 is
    // not tried again.
    EXPECT_EQ (server.getRequests().size(), (int) publishedVersions().size());
    EXPECT_EQ (server.getRequests().getFirst().method, "GET");
}

TEST_F (VersionCheckTest, AnUnreachableServerIsUnavailableAndNoUsableServerIsANotice)
{
    struct Case
    {
        const char* what;
        juce::var setting;
        juce::String expected;
    };

    const auto notice = "notify/notice: Sonaplex Pro cannot look for a newer version: ";

    // Only the closed port is a usable address, so only that check sends the popup message and
    // then reports the server as unavailable. The others end in a single notice. A lone blank
    // counts as no address, just like a removed setting.
    const Case cases[] = {
        {"a closed port", "http://127.0.0.1:" + juce::String (LocalHttpServer::findClosedPort()) + "/storage", sequence ({popup, unavailable}).joinIntoString (" | ")},
        // In a user's words: no setting's key and no settings file is named.
        {"an unset address", juce::var(), notice + juce::String ("no update server is set.")},
        {"an empty address", " ", notice + juce::String ("no update server is set.")},
        {"a local file", "file:///etc/hostname", notice + juce::String ("the address set for the update server, \"file:///etc/hostname\", is not a web address (one beginning with http:// or https://).")},
        {"an option for the opener", "--help", notice + juce::String ("the address set for the update server, \"--help\", is not a web address (one beginning with http:// or https://).")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Set before the check is started. The check is handed only the router, so the address
        // reaches it through the fixture's settings.
        setUpdateServer (c.setting);
        messages.clear();

        VersionCheck check (router);
        check.start();
        ASSERT_TRUE (pumpUntil ([&]
                                { return !check.isReading(); },
                                sonaplex::test::waitLimitMs));

        // Only a server that was asked switches the main view to its version state.
        EXPECT_EQ (messages.joinIntoString (" | "), c.expected);
    }

    EXPECT_TRUE (server.getRequests().isEmpty());
}

TEST_F (VersionCheckTest, TheMessageThreadRunsWhileTheServerHoldsItsReply)
{
    server.setReply (versionFileRequestPath, 200, "v1.1.5");
    server.holdReplies (true);

    // The read's own time-out is far beyond the wait: ticks that come meanwhile came while it waited.
    VersionCheck check (router, 10 * sonaplex::test::waitLimitMs);
    check.start();
    // Holds before the message loop has run: the first message is sent by start() itself.
    EXPECT_EQ (messages, sequence ({popup}));

    ASSERT_TRUE (server.waitForRequests (1, sonaplex::test::waitLimitMs));
    // Declared before the counter, which keeps a reference to it and must be destroyed first.
    int ticks = 0;
    TickCounter counter (ticks);
    EXPECT_TRUE (pumpUntil ([&]
                            { return ticks >= 3; },
                            sonaplex::test::waitLimitMs))
        << "the message loop stalled while the read waited";
    // The read is still open after the ticks, so they came while it was waiting and not after it
    // had ended.
    EXPECT_TRUE (check.isReading());

    server.holdReplies (false);
    ASSERT_TRUE (pumpUntil ([&]
                            { return !check.isReading(); },
                            sonaplex::test::waitLimitMs));
    EXPECT_EQ (messages, sequence ({popup, newer, popup}));
}

TEST_F (VersionCheckTest, AServerThatNeverAnswersIsUnavailableAfterTheTimeOut)
{
    // Never lifted in the test, so that only the 1000 ms time-out can end the read. The fixture's
    // destructor lifts it.
    server.holdReplies (true);

    VersionCheck check (router, 1000);
    check.start();
    ASSERT_TRUE (pumpUntil ([&]
                            { return !check.isReading(); },
                            sonaplex::test::waitLimitMs));

    EXPECT_EQ (messages, sequence ({popup, unavailable}));
}

TEST_F (VersionCheckTest, AResultArrivingAfterTheCheckIsGoneIsDropped)
{
    server.setReply (versionFileRequestPath, 200, "v1.1.5");
    server.holdReplies (true);

    // The read's own time-out is far beyond the watchdog's: deleting the check must stop it.
    auto check = std::make_unique<VersionCheck> (router, 10 * sonaplex::test::waitLimitMs);
    check->start();
    ASSERT_TRUE (server.waitForRequests (1, sonaplex::test::waitLimitMs));

    {
        const sonaplex::test::Watchdog watchdog ("deleting a version check whose read waits");
        // The reply is still held here and is let go only further down, so deletion has to end the
        // read itself; waiting for the server would never finish.
        check.reset();
    }

    server.holdReplies (false);
    pumpMessages (300);
    EXPECT_EQ (messages, sequence ({popup}));
}

TEST_F (VersionCheckTest, ASecondCheckReplacesOneStillReading)
{
    server.setReply (versionFileRequestPath, 200, "v1.1.4");
    server.holdReplies (true);

    VersionCheck check (router);
    check.start();
    // The first read must have reached the server, so that the second start meets one that is
    // really under way.
    ASSERT_TRUE (server.waitForRequests (1, sonaplex::test::waitLimitMs));
    check.start();
    server.holdReplies (false);
    // Two starts give two popup messages, then one result and its closing popup, 4 in all. If the
    // replaced read reported too, there would be 6, and the pumping that follows gives those time
    // to show.
    ASSERT_TRUE (pumpUntil ([&]
                            { return !check.isReading() && messages.size() >= 4; },
                            sonaplex::test::waitLimitMs));
    pumpMessages (100);

    EXPECT_EQ (messages, sequence ({popup, popup, same, popup}));
}

TEST (ServerTextReader, DecodesLikeJuceTextStreamsButRefusesNulBytes)
{
    EXPECT_EQ (ServerTextReader::decode (juce::MemoryBlock ("v1", 2)), juce::String ("v1"));
    // No bytes decode to empty text and not to nullopt, which is the answer for a NUL in the text.
    EXPECT_EQ (ServerTextReader::decode ({}), juce::String());
    EXPECT_EQ (ServerTextReader::decode (join (utf8 ("v1"), bytes ({0}))), std::nullopt);
    // The mark 0xfe 0xff announces big-endian UTF-16, where 0 and 'v' together form one character.
    // Such zero bytes are not NUL characters and must not cause a refusal.
    EXPECT_EQ (ServerTextReader::decode (bytes ({0xfe, 0xff, 0, 'v', 0, '2'})), juce::String ("v2"));
}
} // namespace
