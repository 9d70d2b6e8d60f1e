#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace vesk
{
/** Posts crash and error reports, one at a time and oldest first, to the error-report endpoint
    on its own thread "Crash Reports". Shared by every plug-in instance of the process
    through juce::SharedResourcePointer<CrashSubmitter>; at most maxReports + 1 (31) reports are
    accepted per process. Nothing is posted until an endpoint has been configured.

    Thread-safety: addReport and setUserData may be called from any thread but the audio thread.
    Destruction drops waiting reports and abandons a post under way: the thread ends within
    stopCheckIntervalMs of running, whatever the endpoint does, and is waited for, never killed. */
class CrashSubmitter : private juce::Thread
{
public:
    /** The endpoint's path below the configured base address. */
    static constexpr const char* endpointPath = "error-reporting.php";

    /** Acceptance limit; the test comes before the count is raised, so maxReports + 1 get through. */
    static constexpr int maxReports = 30;

    /** How long one post may take in all, connection included, before it is given up (milliseconds). */
    static constexpr int postTimeoutMs = 5000;

    /** The thread checks for the request to stop at least this often while it posts (milliseconds). */
    static constexpr int stopCheckIntervalMs = 50;

    CrashSubmitter();
    ~CrashSubmitter() override;

    /** Queues one report text and wakes the thread; false when it was not accepted
        (no endpoint configured, or the process-wide limit reached). */
    bool addReport (const juce::String& reportText);

    /** Replaces the text sent as "userdata" with every report posted from now on. */
    void setUserData (const juce::String& newUserData);

    /** Whether setEndpoint takes the address as an endpoint: an http or https address with a
        host (an empty text is none). */
    static bool isUsableEndpoint (const juce::String& baseAddress);

    /** Sets the process-wide base address (http or https) under which endpointPath is posted to;
        an empty text switches submission off. Returns false, changing nothing, for other schemes. */
    static bool setEndpoint (const juce::String& baseAddress);

    /** The full address reports are posted to, or an empty URL when none is configured. */
    static juce::URL getEndpoint();

    /** How many reports this process has accepted so far, by any submitter. */
    static int getNumReportsAccepted() noexcept;

    /** How many posts under way this process has abandoned at a request to stop, by any submitter. */
    static int getNumPostsAbandoned() noexcept;

    /** The number of reports waiting to be posted. */
    int getNumWaitingReports() const;

private:
    void run() override;
    void postOne (const juce::URL& report);
    bool shouldAbandonPost();

    juce::CriticalSection lock;
    juce::String userData;
    juce::Array<juce::URL> reports;
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE (CrashSubmitter)
};
} // namespace vesk
