#include "CrashSubmitter.h"

#include <curl/curl.h>

#include <memory>

namespace vesk
{
namespace
{
    std::atomic<int> numReportsAccepted{0};
    std::atomic<int> numPostsAbandoned{0};

    juce::CriticalSection& getEndpointLock()
    {
        static juce::CriticalSection endpointLock;
        return endpointLock;
    }

    juce::URL& getEndpointStorage()
    {
        static juce::URL endpoint;
        return endpoint;
    }

    // The one count for the whole process: tested before it is raised, so reports
    // 1 to maxReports + 1 are accepted.
    bool tryAcceptReport() noexcept
    {
        auto accepted = numReportsAccepted.load();

        while (accepted <= CrashSubmitter::maxReports)
            if (numReportsAccepted.compare_exchange_weak (accepted, accepted + 1))
                return true;

        return false;
    }
} // namespace

CrashSubmitter::CrashSubmitter()
    : juce::Thread ("Crash Reports")
{
}

CrashSubmitter::~CrashSubmitter()
{
    {
        const juce::ScopedLock sl (lock);
        closing = true;
        reports.clear();
    }

    signalThreadShouldExit();
    notify();

    // A post under way notices the request within stopCheckIntervalMs of running and is
    // abandoned there, on its own thread; nothing here touches its transfer. However long a busy
    // machine keeps the thread from running, it is waited for, never killed.
    waitForThreadToExit (-1);
}

bool CrashSubmitter::addReport (const juce::String& reportText)
{
    const auto endpoint = getEndpoint();

    if (endpoint.isEmpty())
        return false;

    const juce::ScopedLock sl (lock);

    if (closing || !tryAcceptReport())
        return false;

    reports.add (endpoint.withParameter ("report", reportText)
                     .withParameter ("plugin", "Sonaplex Pro"));

    // Started under the lock so that a destructor running at the same moment
    // either sees the thread or has already refused the report.
    if (!isThreadRunning())
        startThread();

    notify();
    return true;
}

void CrashSubmitter::setUserData (const juce::String& newUserData)
{
    const juce::ScopedLock sl (lock);
    userData = newUserData;
}

int CrashSubmitter::getNumWaitingReports() const
{
    const juce::ScopedLock sl (lock);
    return reports.size();
}

bool CrashSubmitter::isUsableEndpoint (const juce::String& baseAddress)
{
    const juce::URL base (baseAddress.trim());
    const auto scheme = base.getScheme();
    return (scheme == "http" || scheme == "https") && base.getDomain().isNotEmpty();
}

bool CrashSubmitter::setEndpoint (const juce::String& baseAddress)
{
    const auto trimmed = baseAddress.trim();
    juce::URL endpoint;

    if (trimmed.isNotEmpty())
    {
        if (!isUsableEndpoint (trimmed))
            return false;

        endpoint = juce::URL (trimmed).getChildURL (endpointPath);
    }

    const juce::ScopedLock sl (getEndpointLock());
    getEndpointStorage() = endpoint;
    return true;
}

juce::URL CrashSubmitter::getEndpoint()
{
    const juce::ScopedLock sl (getEndpointLock());
    return getEndpointStorage();
}

int CrashSubmitter::getNumReportsAccepted() noexcept
{
    return numReportsAccepted.load();
}

int CrashSubmitter::getNumPostsAbandoned() noexcept
{
    return numPostsAbandoned.load();
}

void CrashSubmitter::run()
{
    while (!threadShouldExit())
    {
        juce::URL report;
        juce::String userDataNow;
        bool tookReport = false;

        {
            const juce::ScopedLock sl (lock);

            if (!reports.isEmpty())
            {
                report = reports.removeAndReturn (0);
                userDataNow = userData;
                tookReport = true;
            }
        }

        if (tookReport)
            postOne (report.withParameter ("userdata", userDataNow));
        else
            wait (-1);
    }
}

bool CrashSubmitter::shouldAbandonPost()
{
    if (threadShouldExit())
        return true;

    const juce::ScopedLock sl (lock);
    return closing;
}

namespace
{
    struct EasyHandleDeleter
    {
        void operator() (CURL* handle) const noexcept { curl_easy_cleanup (handle); }
    };

    struct MultiHandleDeleter
    {
        void operator() (CURLM* handle) const noexcept { curl_multi_cleanup (handle); }
    };

    struct HeaderListDeleter
    {
        void operator() (curl_slist* list) const noexcept { curl_slist_free_all (list); }
    };

    // The endpoint's reply is not used.
    size_t discardReply (char*, size_t size, size_t count, void*)
    {
        return size * count;
    }

    bool initialiseLibcurl()
    {
        static const bool initialised = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return initialised;
    }
} // namespace

// libcurl is driven here rather than through juce::WebInputStream: a JUCE stream can only be
// cancelled from another thread while it may be using the connection, and its time-out is a
// connection time-out and a minimum speed, which an endpoint that answers slowly never trips.
// Here one thread owns the transfer, looks at the stop request between short waits, and the
// whole post has one time limit.
void CrashSubmitter::postOne (const juce::URL& report)
{
    if (shouldAbandonPost() || !initialiseLibcurl())
        return;

    // Without this header libcurl may wait for a "100 Continue" before sending a long report.
    const std::unique_ptr<curl_slist, HeaderListDeleter> headers (curl_slist_append (nullptr, "Expect:"));
    const std::unique_ptr<CURL, EasyHandleDeleter> easy (curl_easy_init());
    const std::unique_ptr<CURLM, MultiHandleDeleter> multi (curl_multi_init());

    if (headers == nullptr || easy == nullptr || multi == nullptr)
        return;

    const auto address = report.toString (false);
    const auto query = report.getQueryString();
    const auto body = query.startsWithChar ('?') ? query.substring (1) : query;

    curl_easy_setopt (easy.get(), CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt (easy.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (easy.get(), CURLOPT_POST, 1L);
    curl_easy_setopt (easy.get(), CURLOPT_POSTFIELDSIZE, (long) body.getNumBytesAsUTF8());
    curl_easy_setopt (easy.get(), CURLOPT_COPYPOSTFIELDS, body.toRawUTF8());
    curl_easy_setopt (easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt (easy.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt (easy.get(), CURLOPT_CONNECTTIMEOUT_MS, (long) postTimeoutMs);
    curl_easy_setopt (easy.get(), CURLOPT_TIMEOUT_MS, (long) postTimeoutMs);
    curl_easy_setopt (easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (easy.get(), CURLOPT_WRITEFUNCTION, discardReply);

    if (curl_multi_add_handle (multi.get(), easy.get()) != CURLM_OK)
        return;

    // A failed post is neither retried nor reported.
    for (int running = 1; running > 0;)
    {
        if (shouldAbandonPost())
        {
            ++numPostsAbandoned;
            break;
        }

        if (curl_multi_perform (multi.get(), &running) != CURLM_OK || running == 0)
            break;

        curl_multi_poll (multi.get(), nullptr, 0, stopCheckIntervalMs, nullptr);
    }

    curl_multi_remove_handle (multi.get(), easy.get());
}
} // namespace vesk
