#include "SingleInstanceChannel.h"

#include <platform/PlatformFolders.h>

#include <cstring>
#include <fcntl.h>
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
    constexpr char showMessage = 'S';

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
} // namespace

// Accepts connections on the socket and passes each signal to the message thread.
class SingleInstanceChannel::Listener final : public juce::Thread
{
public:
    Listener (int socketDescriptor, std::function<void()> callback)
        : juce::Thread ("Corpusmaker instance channel")
        , descriptor (socketDescriptor)
        , onSignal (std::move (callback))
    {
    }

    ~Listener() override
    {
        signalThreadShouldExit();
        waitForThreadToExit (2000); // the loop polls every 100 ms
        ::close (descriptor);
    }

    void run() override
    {
        while (!threadShouldExit())
        {
            pollfd request{descriptor, POLLIN, 0};
            if (::poll (&request, 1, 100) <= 0)
                continue;
            const auto connection = ::accept (descriptor, nullptr, nullptr);
            if (connection < 0)
                continue;
            char byte = 0;
            pollfd incoming{connection, POLLIN, 0};
            const auto gotByte = ::poll (&incoming, 1, 500) > 0 && ::read (connection, &byte, 1) == 1;
            ::close (connection);
            if (gotByte && byte == showMessage && onSignal != nullptr)
                juce::MessageManager::callAsync (onSignal);
        }
    }

private:
    int descriptor;
    std::function<void()> onSignal;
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
        folder.getChildFile (socketName).deleteFile();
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

bool SingleInstanceChannel::claim (std::function<void()> onAnotherStart)
{
    otherSignalled = false;
    if (!folder.createDirectory().wasOk())
        return true; // no channel possible: run alone rather than not at all

    lockDescriptor = ::open (folder.getChildFile (lockName).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockDescriptor >= 0 && ::flock (lockDescriptor, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (lockDescriptor);
        lockDescriptor = -1;
        otherSignalled = signalRunningInstance();
        return false;
    }

    // We hold the lock, so any socket file left here is stale.
    const auto socketFile = folder.getChildFile (socketName);
    socketFile.deleteFile();
    sockaddr_un address;
    if (!fillAddress (socketFile, address))
        return true;
    const auto descriptor = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return true;
    if (::bind (descriptor, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0 || ::listen (descriptor, 4) != 0)
    {
        ::close (descriptor);
        return true;
    }
    listener = std::make_unique<Listener> (descriptor, std::move (onAnotherStart));
    listener->startThread();
    return true;
}

bool SingleInstanceChannel::signalRunningInstance() const
{
    sockaddr_un address;
    if (!fillAddress (folder.getChildFile (socketName), address))
        return false;

    // The running instance may still be starting: give it a moment to open its socket.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        const auto descriptor = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0)
            return false;
        if (::connect (descriptor, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
        {
            const auto sent = ::write (descriptor, &showMessage, 1) == 1;
            ::close (descriptor);
            return sent;
        }
        ::close (descriptor);
        juce::Thread::sleep (100);
    }
    return false;
}
} // namespace corpusmaker
