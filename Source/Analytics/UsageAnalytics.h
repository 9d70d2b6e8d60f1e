#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** The plug-in's usage reporter: builds measurement-protocol hits (events, screen views,
    exceptions) for what the user does. It is switched on per machine by the marker file
    "analytics.dat" and sends nothing: every finished hit goes to an empty delivery step.

    Thread-safety: every operation may be called from any thread but the audio thread
    (hits copy strings); the common fields are guarded by a lock. */
class UsageAnalytics
{
public:
    /** The process-wide reporter, created on first use and never destroyed. */
    static UsageAnalytics* getInstance();

    /** Checks the marker file and, when analytics are on, fills the common fields and builds the
        host-open event. Called once per plug-in instance. */
    void startSession (const juce::String& trackingId, const juce::String& applicationName, const juce::String& applicationVersion);

    /** As startSession, made on the disk looks' thread (platform::DiskLook): returns at once, for
        the threads that build instances, which must not wait for a disk that stalls. */
    void startSessionOffThread (const juce::String& trackingId, const juce::String& applicationName, const juce::String& applicationVersion);

    /** One event hit without a label. */
    void sendEvent (const juce::String& action, const juce::String& category);

    /** One event hit with a label; an empty label gives the same hit as sendEvent. */
    void sendLabelledEvent (const juce::String& action, const juce::String& category, const juce::String& label);

    /** One screen-view hit. */
    void sendScreenView (const juce::String& screenName);

    /** One (non-fatal) exception hit. */
    void sendException (const juce::String& description);

    /** The event hit that sendLabelledEvent hands to delivery: common fields, then "t", "ea", "ec" and "el". */
    juce::StringPairArray buildEventHit (const juce::String& action, const juce::String& category, const juce::String& label) const;

    /** The screen-view hit: common fields, then "t" and "cd". */
    juce::StringPairArray buildScreenViewHit (const juce::String& screenName) const;

    /** The exception hit: common fields, then "t", "exd" and "exf" ("0"). */
    juce::StringPairArray buildExceptionHit (const juce::String& description) const;

    /** The host-open event: common fields, then "t", "ec" "DAW", "ea" "DAW Open" and "el" the host's name. */
    juce::StringPairArray buildHostOpenHit() const;

    /** A copy of the common fields (empty while analytics are off). */
    juce::StringPairArray getCommonFields() const;

    /** The user agent built by the last enabled startSession; empty before. */
    juce::String getUserAgent() const;

    /** The marker file's full path as the last startSession computed it. */
    juce::String getMarkerFile() const;

    /** True once a startSession has found the marker file; never turns false again. */
    bool isEnabled() const noexcept { return enabled.load(); }

    /** How many hits have been handed to the (empty) delivery step in this process. */
    int getNumHitsHandedToDelivery() const noexcept { return hitsHanded.load(); }

    /** Receives a copy of every hit handed to the (empty) delivery step, on the thread that sent
        it; an empty function removes it. Lets tests read the hits; nothing leaves the process. */
    void setDeliveryObserver (std::function<void (const juce::StringPairArray&)> observer);

    /** The collection endpoint's address; kept for reference, never contacted. */
    const juce::String& getCollectionUrl() const noexcept { return collectionUrl; }

    /** The host's name through JUCE's host detection, "Unknown DAW" when none is recognised. */
    static juce::String detectHost();

    /** The operating system's name as JUCE reports it. */
    static juce::String getOsName();

private:
    UsageAnalytics();

    void setMarkerPath (const juce::String& applicationName);
    void checkMarkerFile();
    void buildUserAgent();
    void setCommonFields (const juce::String& trackingId, const juce::String& applicationName, const juce::String& applicationVersion);
    void sendHostOpenEvent();
    void deliverHit (juce::StringPairArray hit);

    const juce::String protocolVersion{"1"};
    const juce::String collectionUrl;

    mutable juce::CriticalSection fieldsLock;
    juce::String userAgent;
    juce::StringPairArray commonFields{true};
    juce::String markerFile;

    juce::CriticalSection observerLock;
    std::function<void (const juce::StringPairArray&)> deliveryObserver;

    std::atomic<bool> enabled{false};
    std::atomic<int> hitsHanded{0};

    JUCE_DECLARE_NON_COPYABLE (UsageAnalytics)
};
