#include "LocalHttpServer.h"

#include <csignal>
#include <cstdlib>

namespace sonaplex::test
{
namespace
{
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

    juce::String reasonPhrase (int statusCode)
    {
        switch (statusCode)
        {
            case 200:
                return "OK";
            case 301:
                return "Moved Permanently";
            case 404:
                return "Not Found";
            case 500:
                return "Internal Server Error";
            case 503:
                return "Service Unavailable";
            default:
                return "Status";
        }
    }
} // namespace

LocalHttpServer::LocalHttpServer()
    : juce::Thread ("Local HTTP server")
{
    // A client that hangs up early must end a reply, not the test process.
    std::signal (SIGPIPE, SIG_IGN);

    const auto listening = listener.createListener (0, "127.0.0.1");
    jassert (listening);
    juce::ignoreUnused (listening);
    released.signal();
    startThread();
}

LocalHttpServer::~LocalHttpServer()
{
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

void LocalHttpServer::setReply (const juce::String& path, int statusCode, const juce::MemoryBlock& body)
{
    const juce::ScopedLock sl (lock);
    replies[path] = Reply{statusCode, body};
}

void LocalHttpServer::setReply (const juce::String& path, int statusCode, const juce::String& body)
{
    setReply (path, statusCode, juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()));
}

LocalHttpServer::Reply LocalHttpServer::getReplyFor (const juce::String& path) const
{
    const juce::ScopedLock sl (lock);
    const auto found = replies.find (path);

    if (found != replies.end())
        return found->second;

    return Reply{200, juce::MemoryBlock ("ok", 2)};
}

void LocalHttpServer::bypassProxies()
{
    for (const auto* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        unsetenv (name);

    setenv ("no_proxy", "*", 1);
    setenv ("NO_PROXY", "*", 1);
}

int LocalHttpServer::findClosedPort()
{
    juce::StreamingSocket probe;
    const auto listening = probe.createListener (0, "127.0.0.1");
    jassert (listening);
    juce::ignoreUnused (listening);
    const auto port = probe.getBoundPort();
    probe.close();
    return port;
}

juce::Array<ReceivedRequest> LocalHttpServer::getRequests() const
{
    const juce::ScopedLock sl (lock);
    return requests;
}

bool LocalHttpServer::waitForRequests (int count, int timeoutMs) const
{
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

    while ((juce::int64) body.getSize() < contentLength && connection.waitUntilReady (true, 5000) == 1)
    {
        const auto n = connection.read (buffer, (int) sizeof (buffer), false);

        if (n <= 0)
            break;

        body.append (buffer, (size_t) n);
    }

    request.fields = decodeForm (body.toString());

    {
        const juce::ScopedLock sl (lock);
        requests.add (request);
    }

    released.wait (-1);

    if (threadShouldExit())
        return;

    const auto reply = getReplyFor (request.path);
    const auto replyHead = "HTTP/1.1 " + juce::String (reply.statusCode) + " " + reasonPhrase (reply.statusCode)
                           + "\r\nContent-Type: text/plain\r\nContent-Length: " + juce::String ((juce::int64) reply.body.getSize())
                           + "\r\nConnection: close\r\n\r\n";
    juce::MemoryBlock message (replyHead.toRawUTF8(), replyHead.getNumBytesAsUTF8());
    message.append (reply.body.getData(), reply.body.getSize());

    // A client that stops reading (it had enough) ends the write; nothing else is waiting.
    for (size_t written = 0; written < message.getSize() && !threadShouldExit();)
    {
        const auto n = connection.write (static_cast<const char*> (message.getData()) + written,
                                         (int) juce::jmin ((size_t) 65536, message.getSize() - written));

        if (n <= 0)
            break;

        written += (size_t) n;
    }
}
} // namespace sonaplex::test
