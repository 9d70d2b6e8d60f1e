#include "SingleInstanceChannel.h"

#include <corpusmaker/engine/CheckedFileWrite.h>
#include <platform/PlatformFolders.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corpusmaker
{
namespace
{
    constexpr const char* lockName = "corpusmaker.lock";
    constexpr const char* socketName = "corpusmaker.socket";
    constexpr char showRequest = 'S';   // come to the front
    constexpr char folderRequest = 'F'; // ... and show the folder whose UTF-8 path follows
    constexpr char answerMark = 'A';    // begins every answer, so that an empty one is told from none
    constexpr size_t maxMessageBytes = 65536;
    // How long a later start waits for the running one's answer: its message thread answers at
    // once unless the machine is very busy, or the program is stopped or hangs.
    constexpr int answerWaitMs = 10000;

    bool fillAddress (const juce::File& socketFile, sockaddr_un& address)
    {
        const auto path = socketFile.getFullPathName().toStdString();
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof (address.sun_path))
            return false;
        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
        return true;
    }

    // Not juce::File::deleteFile: it takes a socket for a folder (its mode shares a bit with a
    // folder's) and tries rmdir, so the file stayed and every later first start could not listen.
    void removeSocketFile (const juce::File& socketFile)
    {
        ::unlink (socketFile.getFullPathName().toRawUTF8());
    }

    bool sendAll (int descriptor, const std::string& bytes, int flags = 0)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            const auto n = ::send (descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | flags);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<size_t> (n);
        }
        return true;
    }

    // Reads until the other side has closed its end; false when it fell silent for waitMs first.
    bool receiveAll (int descriptor, std::string& bytes, int waitMs, const std::function<bool()>& shouldStop = {})
    {
        char buffer[4096];
        for (int waited = 0; waited < waitMs;)
        {
            if (shouldStop != nullptr && shouldStop())
                return false;
            pollfd request{descriptor, POLLIN, 0};
            const auto ready = ::poll (&request, 1, 100);
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready <= 0)
            {
                waited += 100;
                continue;
            }
            const auto n = ::read (descriptor, buffer, sizeof (buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            bytes.append (buffer, static_cast<size_t> (n));
            if (bytes.size() > maxMessageBytes)
                return false;
        }
        return false;
    }

    // True when the later start at the other end has closed the connection whole, as it does once
    // it stops waiting (every request ends with its writing end closed, which this does not see).
    bool requesterHasGone (int connection)
    {
        pollfd request{connection, POLLIN, 0};
        return ::poll (&request, 1, 0) > 0 && (request.revents & (POLLHUP | POLLERR)) != 0;
    }

    // A connection that is closed when the last one holding it lets it go.
    struct Connection
    {
        explicit Connection (int fd)
            : descriptor (fd)
        {
        }
        ~Connection() { ::close (descriptor); }
        const int descriptor;

        Connection (const Connection&) = delete;
        Connection& operator= (const Connection&) = delete;
    };
} // namespace

// Accepts connections on the socket, hands each request to the message thread and sends back its answer.
class SingleInstanceChannel::Listener final : public juce::Thread
{
public:
    Listener (int socketDescriptor, Handler callback)
        : juce::Thread ("Instance Talk")
        , descriptor (socketDescriptor)
        , onRequest (std::move (callback))
    {
    }

    ~Listener() override
    {
        // Every wait in the loop is cut in 100 ms slices, so the thread ends soon after it next
        // runs; however long a busy machine keeps it waiting, it is waited for (never killed) before
        // its socket is closed, whose number could otherwise go to another file while it polls.
        signalThreadShouldExit();
        waitForThreadToExit (-1);
        ::close (descriptor);
    }

    void run() override
    {
        while (!threadShouldExit())
        {
            pollfd request{descriptor, POLLIN, 0};
            if (::poll (&request, 1, 100) <= 0)
                continue;
            const auto connection = ::accept4 (descriptor, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0)
                serve (std::make_shared<Connection> (connection));
        }
    }

private:
    void serve (const std::shared_ptr<Connection>& connection)
    {
        std::string message;
        const auto stop = [this]
        { return threadShouldExit(); };
        if (!receiveAll (connection->descriptor, message, 2000, stop) || message.empty())
            return;
        if (message[0] != showRequest && message[0] != folderRequest)
            return;
        const auto folder = message[0] == folderRequest ? juce::String::fromUTF8 (message.data() + 1, static_cast<int> (message.size() - 1)) : juce::String();
        if (onRequest == nullptr)
            return;

        // Answered from the message thread, however long it takes to get there; the connection
        // goes with the call. A later start that stopped waiting meanwhile has opened a window of
        // its own and said so: its request is not carried out behind its back.
        juce::MessageManager::callAsync ([connection, handler = onRequest, folder]
                                         {
                                             if (requesterHasGone (connection->descriptor))
                                                 return;
                                             const auto answer = answerMark + handler (folder).toStdString();
                                             // Small enough for the socket's buffer; never waited for on the message thread.
                                             sendAll (connection->descriptor, answer, MSG_DONTWAIT); });
    }

    int descriptor;
    Handler onRequest;
};

SingleInstanceChannel::SingleInstanceChannel (juce::File channelFolder)
    : folder (channelFolder == juce::File() ? defaultFolder() : std::move (channelFolder))
{
}

SingleInstanceChannel::~SingleInstanceChannel()
{
    if (listener != nullptr)
    {
        listener.reset();
        removeSocketFile (folder.getChildFile (socketName));
    }
    if (lockDescriptor >= 0)
        ::close (lockDescriptor); // releases the lock
}

juce::File SingleInstanceChannel::defaultFolder()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    if (juce::File::isAbsolutePath (runtime) && juce::File (runtime).isDirectory())
        return juce::File (runtime).getChildFile ("Corpusmaker");
    return sonaplex::platform::getUserAppDataFolder().getChildFile ("Vantric").getChildFile ("Corpusmaker");
}

bool SingleInstanceChannel::claim (Handler onAnotherStart, const juce::String& folderForRunningOne)
{
    otherSignalled = false;
    unreachable = false;
    otherSilent = false;
    answer.clear();
    problem.clear();
    if (const auto created = CheckedFileWrite::createFolder (folder); !created.ok)
    {
        problem = created.error;
        return true; // no channel possible: run alone rather than not at all
    }

    // Never through a link: opened with O_CREAT, it would make its target wherever it leads.
    const auto lockFile = folder.getChildFile (lockName);
    lockDescriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockDescriptor < 0)
    {
        // Without the lock this start cannot tell whether it is the first: it runs alone, and
        // leaves the socket of one that may be running.
        problem = "cannot open the lock " + lockFile.getFullPathName() + ": " + juce::String (juce::CharPointer_UTF8 (std::strerror (errno)));
        return true;
    }
    if (::flock (lockDescriptor, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (lockDescriptor);
        lockDescriptor = -1;
        const auto reached = signalRunningInstance (folderForRunningOne);
        if (reached == Reached::nobody || reached == Reached::silent)
        {
            // The one holding the lock could not listen (and said that a second start would open a
            // window of its own), or does not answer (stopped, or hanging): it cannot be brought to
            // the front, nor be relied on to show the folder, so this start does that itself.
            unreachable = true;
            otherSilent = reached == Reached::silent;
            const auto socketPath = folder.getChildFile (socketName).getFullPathName();
            problem = otherSilent ? "another Corpusmaker runs at " + socketPath + " but did not answer within " + juce::String (answerWaitMs / 1000) + " s"
                                  : "another Corpusmaker runs but cannot be reached at " + socketPath;
            return true;
        }
        otherSignalled = reached == Reached::signalled;
        return false;
    }

    // We hold the lock, so any socket file left here is stale.
    const auto socketFile = folder.getChildFile (socketName);
    removeSocketFile (socketFile);
    sockaddr_un address;
    if (!fillAddress (socketFile, address))
    {
        problem = "the path " + socketFile.getFullPathName() + " is too long for a socket";
        return true;
    }
    const auto descriptor = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return true;
    if (::bind (descriptor, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0 || ::listen (descriptor, 4) != 0)
    {
        problem = "cannot listen on " + socketFile.getFullPathName() + ": " + juce::String (juce::CharPointer_UTF8 (std::strerror (errno)));
        ::close (descriptor);
        return true;
    }
    listener = std::make_unique<Listener> (descriptor, std::move (onAnotherStart));
    listener->startThread();
    return true;
}

SingleInstanceChannel::Reached SingleInstanceChannel::signalRunningInstance (const juce::String& folderForRunningOne)
{
    sockaddr_un address;
    if (!fillAddress (folder.getChildFile (socketName), address))
        return Reached::nobody;

    std::string request (1, folderForRunningOne.isEmpty() ? showRequest : folderRequest);
    request += folderForRunningOne.toStdString();

    // The running instance may still be starting: give it a moment to open its socket. Connecting
    // never waits: a socket whose queue is full belongs to one that takes no requests.
    auto queueFull = false;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        const auto descriptor = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (descriptor < 0)
            return Reached::failed;
        if (::connect (descriptor, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
        {
            const auto flags = ::fcntl (descriptor, F_GETFL);
            const auto sent = flags >= 0 && ::fcntl (descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0
                              && sendAll (descriptor, request) && ::shutdown (descriptor, SHUT_WR) == 0;
            std::string reply;
            const auto answered = sent && receiveAll (descriptor, reply, answerWaitMs) && !reply.empty() && reply[0] == answerMark;
            // Closed unanswered, the request is withdrawn: the running one drops it when it gets to it.
            ::close (descriptor);
            if (!sent)
                return Reached::failed;
            if (!answered)
                return Reached::silent;
            answer = juce::String::fromUTF8 (reply.data() + 1, static_cast<int> (reply.size() - 1));
            return Reached::signalled;
        }
        queueFull = errno == EAGAIN;
        ::close (descriptor);
        juce::Thread::sleep (100);
    }
    if (queueFull)
        return Reached::silent;
    return Reached::nobody;
}
} // namespace corpusmaker
