/*
 * Builds analytics hits as sets of string pairs and hands them to a counter and an optional
 * in-process observer. A session start works out the marker path, looks for the file and, once
 * reporting is on, fills the user agent and common fields before it builds the host-open hit. Each
 * send method then copies the common fields, adds its own keys and passes the result to
 * deliverHit. One lock guards the strings that sessions write and hits read, another the observer.
 */
#include "UsageAnalytics.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <platform/DiskLook.h>
#include <platform/PlatformFolders.h>
#include <platform/UserLanguage.h>

namespace
{
// detectHost returns this text and sendHostOpenEvent compares against it, so both have to use the
// same constant.
const char* const unknownHost = "Unknown DAW";

// Stands for the Windows system folder whose file identifier the client id was designed
// around: one value per installation, the same for every plug-in instance.
juce::String getClientId()
{
    const auto systemFolder = juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory);
    // The numeric identifier is turned into decimal text, as hit fields are strings.
    return juce::String (systemFolder.getFileIdentifier());
}

juce::String getUserLanguage()
{
    const auto language = sonaplex::platform::getUserDisplayLanguage();
    // A leading '-' means a tag with a region but no language, such as "-US"; it falls back to
    // "en" like an empty one, while "de-DE" passes unchanged.
    return language.isEmpty() || language.startsWithChar ('-') ? juce::String ("en") : language;
}
} // namespace

UsageAnalytics::UsageAnalytics()
    : collectionUrl ("https://analytics.vantric.invalid/collect")
{
}

UsageAnalytics* UsageAnalytics::getInstance()
{
    // Created once, thread-safely, and never destroyed: a session start left on a stalled disk
    // by the module's end may still use it when the disk answers.
    static auto* const instance = new UsageAnalytics();
    return instance;
}

void UsageAnalytics::startSessionOffThread (const juce::String& trackingId, const juce::String& applicationName, const juce::String& applicationVersion)
{
    // The marker lives in the user's data folder, which may be on a disk that stalls: never
    // looked at on the thread that builds an instance.
    sonaplex::platform::DiskLook::post ([this, trackingId, applicationName, applicationVersion]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            // The strings are captured by value because this runs
                                            // later, when the caller's references may be gone.
                                            startSession (trackingId, applicationName, applicationVersion);
                                            return {}; });
}

void UsageAnalytics::startSession (const juce::String& trackingId, const juce::String& applicationName, const juce::String& applicationVersion)
{
    // The path has to be set first, since checkMarkerFile reads it back.
    setMarkerPath (applicationName);
    checkMarkerFile();

    // The flag belongs to the process, not to this application: if an earlier session found its
    // marker, a later one without a marker still goes on.
    if (!enabled.load())
        return;

    buildUserAgent();
    // Has to come before the host-open event, whose hit starts as a copy of these fields.
    setCommonFields (trackingId, applicationName, applicationVersion);
    sendHostOpenEvent();
}

void UsageAnalytics::sendEvent (const juce::String& action, const juce::String& category)
{
    // The flag set by the marker check is not consulted here: before an enabled session the hit is
    // still built and counted, only without common fields.
    deliverHit (buildEventHit (action, category, {}));
}

void UsageAnalytics::sendLabelledEvent (const juce::String& action, const juce::String& category, const juce::String& label)
{
    deliverHit (buildEventHit (action, category, label));
}

void UsageAnalytics::sendScreenView (const juce::String& screenName)
{
    deliverHit (buildScreenViewHit (screenName));
}

void UsageAnalytics::sendException (const juce::String& description)
{
    deliverHit (buildExceptionHit (description));
}

juce::StringPairArray UsageAnalytics::buildEventHit (const juce::String& action, const juce::String& category, const juce::String& label) const
{
    // This is a copy taken under the lock, so the keys added below never reach the shared fields
    // or another thread's hit.
    auto hit = getCommonFields();
    hit.set ("t", "event");
    hit.set ("ea", action);
    hit.set ("ec", category);

    // Without a label the key is left out rather than sent empty.
    if (label.isNotEmpty())
        hit.set ("el", label);

    return hit;
}

juce::StringPairArray UsageAnalytics::buildScreenViewHit (const juce::String& screenName) const
{
    auto hit = getCommonFields();
    hit.set ("t", "screenview");
    hit.set ("cd", screenName);
    return hit;
}

juce::StringPairArray UsageAnalytics::buildExceptionHit (const juce::String& description) const
{
    auto hit = getCommonFields();
    hit.set ("t", "exception");
    hit.set ("exd", description);
    hit.set ("exf", "0");
    return hit;
}

juce::StringPairArray UsageAnalytics::buildHostOpenHit() const
{
    auto hit = getCommonFields();
    hit.set ("t", "event");
    hit.set ("ec", "DAW");
    hit.set ("ea", "DAW Open");
    hit.set ("el", detectHost());
    return hit;
}

juce::StringPairArray UsageAnalytics::getCommonFields() const
{
    const juce::ScopedLock sl (fieldsLock);
    return commonFields;
}

juce::String UsageAnalytics::getUserAgent() const
{
    const juce::ScopedLock sl (fieldsLock);
    return userAgent;
}

juce::String UsageAnalytics::getMarkerFile() const
{
    const juce::ScopedLock sl (fieldsLock);
    return markerFile;
}

juce::String UsageAnalytics::detectHost()
{
    const juce::PluginHostType host;

    // These hosts get a fixed short name, so different releases of Ableton Live all report
    // "Ableton"; other recognised hosts use JUCE's own description below.
    if (host.isProTools())
        return "Pro Tools";
    if (host.isReaper())
        return "Reaper";
    if (host.isAbletonLive())
        return "Ableton";
    if (host.isCubase())
        return "Cubase";
    if (host.isNuendo())
        return "Nuendo";
    if (host.type != juce::PluginHostType::UnknownHost)
        return host.getHostDescription();

    return unknownHost;
}

juce::String UsageAnalytics::getOsName()
{
    return juce::SystemStats::getOperatingSystemName();
}

void UsageAnalytics::setMarkerPath (const juce::String& applicationName)
{
    const auto vendorFolder = sonaplex::platform::getCommonAppDataFolder().getChildFile ("Vantric");
    // An application called "Synth" gives Vantric/Synth/analytics.dat. An absolute path as the
    // name would make getChildFile leave the vendor folder, which the isAChildOf test below
    // catches.
    const auto marker = vendorFolder.getChildFile (applicationName).getChildFile ("analytics.dat");

    // The application name is a constant, but a name that climbs out of the vendor
    // folder must still not pick a marker elsewhere.
    const auto staysInside = applicationName.isNotEmpty() && marker.isAChildOf (vendorFolder)
                             && !applicationName.contains ("..");

    const juce::ScopedLock sl (fieldsLock);
    // An empty path stands for a refused name, and checkMarkerFile then leaves the flag as it is.
    markerFile = staysInside ? marker.getFullPathName() : juce::String();
}

void UsageAnalytics::checkMarkerFile()
{
    // Taking a copy releases the lock before the disk is touched, so a slow disk does not block
    // threads that are building hits.
    const auto path = getMarkerFile();

    // The flag is only ever raised; a missing file does not lower it.
    if (path.isNotEmpty() && juce::File (path).existsAsFile())
        enabled.store (true);
}

void UsageAnalytics::buildUserAgent()
{
    // Put together before locking, so the lock covers only the assignment.
    const auto agent = "Mozilla/5.0 (" + getOsName()
                       + "; Win64; x64) AppleWebKit / 537.36 (KHTML, like Gecko) Chrome / 42.0.2311.135 Safari / 537.36 Edge / 12.246";

    const juce::ScopedLock sl (fieldsLock);
    userAgent = agent;
}

void UsageAnalytics::setCommonFields (const juce::String& trackingId, const juce::String& applicationName, const juce::String& applicationVersion)
{
    // Both lookups call into the system, so they are done before the lock is taken.
    const auto clientId = getClientId();
    const auto language = getUserLanguage();

    const juce::ScopedLock sl (fieldsLock);
    // set replaces the value of an existing key, so a second session overwrites the first one's
    // fields, and later hits from either instance carry the newer values.
    commonFields.set ("v", protocolVersion);
    commonFields.set ("tid", trackingId);
    commonFields.set ("an", applicationName);
    commonFields.set ("av", applicationVersion);
    commonFields.set ("cid", clientId);
    commonFields.set ("ul", language);
}

void UsageAnalytics::sendHostOpenEvent()
{
    auto hit = buildHostOpenHit();

    // The comparison is by text. An unrecognised host ends here, so its hit is neither counted nor
    // observed.
    if (hit["el"] != unknownHost)
        deliverHit (std::move (hit));
}

void UsageAnalytics::setDeliveryObserver (std::function<void (const juce::StringPairArray&)> observer)
{
    // Waits for an observer call running on another thread, so the old observer is no longer in
    // use there on return. An observer must not replace itself from inside its own call, because
    // the lock is re-entrant and would let it through.
    const juce::ScopedLock sl (observerLock);
    deliveryObserver = std::move (observer);
}

void UsageAnalytics::deliverHit (juce::StringPairArray hit)
{
    // Deliberately empty: hits are built but never leave the process.
    hitsHanded.fetch_add (1);

    // Held during the call, so observers run one at a time and a slow one delays other senders.
    // The count is raised beforehand, so an observer that reads it finds its own hit included.
    const juce::ScopedLock sl (observerLock);

    if (deliveryObserver)
        deliveryObserver (hit);
}
