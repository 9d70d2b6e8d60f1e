/*
 * Serves HTTP requests one at a time on a background thread: it accepts a connection, reads
 * headers and body, records the decoded request, waits until replies are released and then
 * answers. The test thread reads the recorded requests under a lock and steers the replies through
 * an event. Destruction has to wake the thread from either of its two unlimited waits, for a
 * connection or for the release.
 */
#include "LocalHttpServer.h"

namespace sonaplex::test
{
namespace
{
    // Plus signs become spaces before the escapes are decoded, so an escaped plus (%2B) survives
    // as a plus.
    juce::String urlDecode (const juce::String& text)
    {
        return juce::URL::removeEscapeChars (text.replaceCharacter ('+', ' '));
    }

    // Reads until the blank line that ends the headers; returns the headers and any body bytes read with them.
    bool readHead (juce::StreamingSocket& s, juce::String& head, juce::MemoryBlock& bodyStart)
    {
        juce::MemoryBlock data;
        char buffer[4096];

        for (;;)
        {
            if (s.waitUntilReady (true, 5000) != 1)
                return false;

            const auto n = s.read (buffer, (int) sizeof (buffer), false);

            if (n <= 0)
                return false;

            data.append (buffer, (size_t) n);
            const auto text = data.toString();
            const auto end = text.indexOf ("\r\n\r\n");

            if (end >= 0)
            {
                head = text.substring (0, end);
                const auto headBytes = (size_t) end + 4;
                bodyStart.append (static_cast<const char*> (data.getData()) + headBytes, data.getSize() - headBytes);
                return true;
            }

            if (data.getSize() > 65536)
                return false;
        }
    }
} // namespace

LocalHttpServer::LocalHttpServer()
    : juce::Thread ("Local HTTP server")
{
    // Port 0 lets the system pick a free port. Listening starts before the thread does, so the
    // base address is valid as soon as the constructor returns.
    const auto listening = listener.createListener (0, "127.0.0.1");
    jassert (listening);
    juce::ignoreUnused (listening);
    released.signal();
    startThread();
}

LocalHttpServer::~LocalHttpServer()
{
    // The exit flag is set before the event is signalled, so a held request wakes, sees the flag
    // and returns without answering. Closing the listener ends the wait for a connection.
    signalThreadShouldExit();
    released.signal();
    listener.close();
    stopThread (5000);
}

juce::String LocalHttpServer::getBaseAddress() const
{
    return "http://127.0.0.1:" + juce::String (listener.getBoundPort());
}

void LocalHttpServer::holdReplies (bool shouldHold)
{
    if (shouldHold)
        released.reset();
    else
        released.signal();
}

juce::Array<ReceivedRequest> LocalHttpServer::getRequests() const
{
    const juce::ScopedLock sl (lock);
    return requests;
}

bool LocalHttpServer::waitForRequests (int count, int timeoutMs) const
{
    // Polls every 5 ms and returns as soon as enough requests are there; a count of 0 succeeds at
    // once.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (getRequests().size() < count)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (5);
    }

    return true;
}

juce::StringPairArray LocalHttpServer::decodeForm (const juce::String& body)
{
    juce::StringPairArray fields (false);

    for (const auto& pair : juce::StringArray::fromTokens (body, "&", {}))
    {
        if (pair.isEmpty())
            continue;

        // Splits before decoding, so an escaped separator stays in its text: "a%26b=c%3Dd" gives
        // the key "a&b" and the value "c=d".
        const auto key = pair.upToFirstOccurrenceOf ("=", false, false);
        const auto value = pair.containsChar ('=') ? pair.fromFirstOccurrenceOf ("=", false, false) : juce::String();
        fields.set (urlDecode (key), urlDecode (value));
    }

    return fields;
}

void LocalHttpServer::run()
{
    while (!threadShouldExit())
    {
        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

        if (connection == nullptr)
            return;

        serve (*connection);
    }
}

void LocalHttpServer::serve (juce::StreamingSocket& connection)
{
    juce::String head;
    juce::MemoryBlock body;

    if (!readHead (connection, head, body))
        return;

    const auto lines = juce::StringArray::fromLines (head);
    const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", {});
    ReceivedRequest request;
    request.method = requestLine[0];
    request.path = requestLine[1];

    juce::int64 contentLength = 0;

    for (const auto& l : lines)
    {
        if (l.startsWithIgnoreCase ("Content-Length:"))
            contentLength = l.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        if (l.startsWithIgnoreCase ("Content-Type:"))
            request.contentType = l.fromFirstOccurrenceOf (":", false, false).trim();
    }

    char buffer[4096];

    // Body bytes that came with the headers count too: with a length of 100 and 40 already read,
    // 60 more are awaited. Five seconds of silence end the loop, and the request is recorded with
    // what arrived.
    while ((juce::int64) body.getSize() < contentLength && connection.waitUntilReady (true, 5000) == 1)
    {
        const auto n = connection.read (buffer, (int) sizeof (buffer), false);

        if (n <= 0)
            break;

        body.append (buffer, (size_t) n);
    }

    request.fields = decodeForm (body.toString());

    {
        // Recorded before the wait below, and with the lock let go first, so tests can see a
        // request whose reply is still held.
        const juce::ScopedLock sl (lock);
        requests.add (request);
    }

    released.wait (-1);

    if (threadShouldExit())
        return;

    const juce::String reply ("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    connection.write (reply.toRawUTF8(), (int) reply.getNumBytesAsUTF8());
}
} // namespace sonaplex::test
