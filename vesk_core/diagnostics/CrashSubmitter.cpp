#include "CrashSubmitter.h"

namespace vesk
{
namespace
{
    std::atomic<int> numReportsAccepted{0};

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
    : juce::Thread ("Crash Report Submitter")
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

    // A post under way is left to finish: its own time-out bounds this wait, so the thread
    // always ends by itself and is never killed while it holds libcurl's state. (Cancelling
    // the stream from here would race inside JUCE's curl stream.)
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

bool CrashSubmitter::setEndpoint (const juce::String& baseAddress)
{
    const auto trimmed = baseAddress.trim();
    juce::URL endpoint;

    if (trimmed.isNotEmpty())
    {
        const juce::URL base (trimmed);
        const auto scheme = base.getScheme();

        if ((scheme != "http" && scheme != "https") || base.getDomain().isEmpty())
            return false;

        endpoint = base.getChildURL (endpointPath);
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

void CrashSubmitter::postOne (const juce::URL& report)
{
    juce::WebInputStream stream (report, true);
    stream.withConnectionTimeout (postTimeoutMs)
        .withNumRedirectsToFollow (0);

    {
        const juce::ScopedLock sl (lock);

        if (closing)
            return;
    }

    // The reply is read to its end and dropped; a failed post is neither retried nor reported.
    if (stream.connect (nullptr))
        stream.readEntireStreamAsString();
}
} // namespace vesk
