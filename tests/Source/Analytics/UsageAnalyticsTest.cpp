#include <Analytics/UsageAnalytics.h>
#include <platform/PlatformFolders.h>

#include "TestEnvironment.h"

#include <HeldDiskLooks.h>
#include <WaitLimit.h>
#include <Watchdog.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
const juce::String trackingId ("UA-12345678-1");
const juce::String productName ("Sonaplex Pro");
const juce::String version ("v1.1.4");

juce::File getMarker (const juce::String& applicationName)
{
    return sonaplex::platform::getCommonAppDataFolder().getChildFile ("Vantric").getChildFile (applicationName).getChildFile ("analytics.dat");
}

juce::StringArray keysOf (const juce::StringPairArray& hit)
{
    return hit.getAllKeys();
}

// The hit's own keys and values, after whatever common fields it starts with.
juce::StringPairArray ownPart (const juce::StringPairArray& hit)
{
    const auto commonCount = UsageAnalytics::getInstance()->getCommonFields().size();
    juce::StringPairArray own;

    for (int i = commonCount; i < hit.size(); ++i)
        own.set (hit.getAllKeys()[i], hit.getAllValues()[i]);

    return own;
}

// Every file below the test home with its size and time: proof that nothing was written.
juce::StringArray snapshotOfTestHome()
{
    juce::StringArray entries;

    for (const auto& entry : juce::RangedDirectoryIterator (sonaplex::test::getTestHome(), true, "*", juce::File::findFilesAndDirectories))
        entries.add (entry.getFile().getFullPathName() + " " + juce::String (entry.getFileSize()) + " "
                     + juce::String (entry.getModificationTime().toMilliseconds()));

    entries.sort (false);
    return entries;
}

// One test walks the singleton's whole life, because turning analytics on cannot be undone
// within a process: first without the marker, then with it, then with a second instance.
TEST (UsageAnalyticsTest, SessionFillsCommonFieldsOnlyOnceTheMarkerExists)
{
    auto& analytics = *UsageAnalytics::getInstance();
    ASSERT_FALSE (analytics.isEnabled()) << "another test enabled analytics in this process first";

    const auto handedBefore = analytics.getNumHitsHandedToDelivery();
    analytics.startSession (trackingId, productName, version);

    EXPECT_FALSE (analytics.isEnabled());
    EXPECT_EQ (analytics.getCommonFields().size(), 0);
    EXPECT_TRUE (analytics.getUserAgent().isEmpty());
    EXPECT_EQ (analytics.getNumHitsHandedToDelivery(), handedBefore) << "no host-open event without the marker";
    EXPECT_EQ (analytics.getMarkerFile(), getMarker (productName).getFullPathName());

    const auto plainHit = analytics.buildEventHit ("Clicked Button", "Voice 2", "Mute On");
    EXPECT_EQ (keysOf (plainHit), juce::StringArray ({"t", "ea", "ec", "el"}));
    EXPECT_EQ (plainHit["t"], "event");
    EXPECT_EQ (plainHit["ea"], "Clicked Button");
    EXPECT_EQ (plainHit["ec"], "Voice 2");
    EXPECT_EQ (plainHit["el"], "Mute On");

    // A folder in the marker's place, and a name that climbs out of the vendor folder, switch nothing on.
    ASSERT_TRUE (getMarker ("Folder App").createDirectory());
    analytics.startSession (trackingId, "Folder App", version);
    EXPECT_FALSE (analytics.isEnabled());

    ASSERT_TRUE (getMarker ("Elsewhere").create());
    analytics.startSession (trackingId, "../Vantric/Elsewhere", version);
    EXPECT_FALSE (analytics.isEnabled());
    EXPECT_TRUE (analytics.getMarkerFile().isEmpty());

    // With the marker: six common keys first, then the hit's own.
    ASSERT_TRUE (getMarker (productName).create());
    analytics.startSession (trackingId, productName, version);
    ASSERT_TRUE (analytics.isEnabled());

    const auto common = analytics.getCommonFields();
    ASSERT_EQ (keysOf (common), juce::StringArray ({"v", "tid", "an", "av", "cid", "ul"}));
    EXPECT_EQ (common["v"], "1");
    EXPECT_EQ (common["tid"], trackingId);
    EXPECT_EQ (common["an"], productName);
    EXPECT_EQ (common["av"], version);
    EXPECT_TRUE (common["cid"].containsOnly ("0123456789")) << common["cid"];
    EXPECT_TRUE (common["ul"].isNotEmpty());
    EXPECT_EQ (analytics.getUserAgent(),
               "Mozilla/5.0 (" + juce::SystemStats::getOperatingSystemName()
                   + "; Win64; x64) AppleWebKit / 537.36 (KHTML, like Gecko) Chrome / 42.0.2311.135 Safari / 537.36 Edge / 12.246");

    const auto hit = analytics.buildEventHit ("Clicked Button", "Voice 2", "Mute On");
    EXPECT_EQ (keysOf (hit), juce::StringArray ({"v", "tid", "an", "av", "cid", "ul", "t", "ea", "ec", "el"}));

    // The host-open event names no known host in a test, so it is built but not delivered.
    EXPECT_EQ (analytics.buildHostOpenHit()["el"], "Unknown DAW");
    EXPECT_EQ (keysOf (ownPart (analytics.buildHostOpenHit())), juce::StringArray ({"t", "ec", "ea", "el"}));

    // A second plug-in instance replaces the values in place.
    const auto handedBeforeSecond = analytics.getNumHitsHandedToDelivery();
    analytics.startSession ("UA-87654321-2", productName, "v2");
    EXPECT_EQ (analytics.getNumHitsHandedToDelivery(), handedBeforeSecond);
    EXPECT_EQ (keysOf (analytics.getCommonFields()), juce::StringArray ({"v", "tid", "an", "av", "cid", "ul"}));
    EXPECT_EQ (analytics.getCommonFields()["tid"], "UA-87654321-2");

    // Deleting the marker changes nothing until the plug-in is unloaded.
    ASSERT_TRUE (getMarker (productName).deleteFile());
    analytics.startSession (trackingId, productName, version);
    EXPECT_TRUE (analytics.isEnabled());
}

// An instance is made while the data folder's disk stalls: the session's start returns at once,
// and the marker is looked for once the disk answers.
TEST (UsageAnalyticsTest, ASessionStartedOffThreadLooksForTheMarkerOnceTheDiskAnswers)
{
    auto& analytics = *UsageAnalytics::getInstance();
    const juce::String heldName ("Held App");

    {
        sonaplex::test::HeldDiskLooks held;
        {
            const sonaplex::test::Watchdog watchdog ("a session started while the disk stalls");
            analytics.startSessionOffThread (trackingId, heldName, version);
        }
        EXPECT_NE (analytics.getMarkerFile(), getMarker (heldName).getFullPathName());
    }

    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_EQ (analytics.getMarkerFile(), getMarker (heldName).getFullPathName());
}

TEST (UsageAnalyticsTest, HitsCarryTheirOwnKeysAfterTheCommonOnes)
{
    auto& analytics = *UsageAnalytics::getInstance();

    const auto event = ownPart (analytics.buildEventHit ("Panel Opened", "Library Search", {}));
    EXPECT_EQ (keysOf (event), juce::StringArray ({"t", "ea", "ec"}));
    EXPECT_EQ (event["ea"], "Panel Opened");
    EXPECT_EQ (event["ec"], "Library Search");

    const auto screen = ownPart (analytics.buildScreenViewHit ("Visualiser View"));
    EXPECT_EQ (keysOf (screen), juce::StringArray ({"t", "cd"}));
    EXPECT_EQ (screen["t"], "screenview");
    EXPECT_EQ (screen["cd"], "Visualiser View");

    const auto exception = ownPart (analytics.buildExceptionHit ("no database for 44100"));
    EXPECT_EQ (keysOf (exception), juce::StringArray ({"t", "exd", "exf"}));
    EXPECT_EQ (exception["t"], "exception");
    EXPECT_EQ (exception["exd"], "no database for 44100");
    EXPECT_EQ (exception["exf"], "0");

    // Values stay plain text: nothing is escaped.
    const auto odd = ownPart (analytics.buildEventHit ("x position moved", "Main controls", "a&b=c d%"));
    EXPECT_EQ (odd["el"], "a&b=c d%");
}

TEST (UsageAnalyticsTest, EmptyLabelEqualsAnUnlabelledEvent)
{
    auto& analytics = *UsageAnalytics::getInstance();
    const auto labelled = analytics.buildEventHit ("Panel Opened", "Dynamic input", {});
    EXPECT_EQ (labelled, analytics.buildEventHit ("Panel Opened", "Dynamic input", ""));
    EXPECT_FALSE (labelled.containsKey ("el"));

    const auto handedBefore = analytics.getNumHitsHandedToDelivery();
    analytics.sendEvent ("Panel Opened", "Dynamic input");
    analytics.sendLabelledEvent ("Panel Opened", "Dynamic input", {});
    analytics.sendScreenView ("Library List View");
    analytics.sendException ("damaged analysis data");
    EXPECT_EQ (analytics.getNumHitsHandedToDelivery(), handedBefore + 4);
}

TEST (UsageAnalyticsTest, NothingIsWrittenOrSent)
{
    auto& analytics = *UsageAnalytics::getInstance();
    const auto before = snapshotOfTestHome();

    analytics.startSession (trackingId, productName, version);
    analytics.sendEvent ("Panel Opened", "Library Search");
    analytics.sendLabelledEvent ("Slider value changed", "Dynamic input", "Amplitude");
    analytics.sendScreenView ("Sample Browser View");
    analytics.sendException ("a library of the wrong version");

    EXPECT_EQ (snapshotOfTestHome(), before);
}

TEST (UsageAnalyticsTest, DeliveryObserverSeesEachHandedHitUntilRemoved)
{
    auto& analytics = *UsageAnalytics::getInstance();
    std::vector<juce::StringPairArray> seen;
    analytics.setDeliveryObserver ([&seen] (const juce::StringPairArray& hit)
                                   { seen.push_back (hit); });

    const auto handedBefore = analytics.getNumHitsHandedToDelivery();
    analytics.sendLabelledEvent ("Tab clicked", "Voice 2", "Transient Controls");
    analytics.sendScreenView ("Library List View");

    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (analytics.getNumHitsHandedToDelivery(), handedBefore + 2);
    EXPECT_EQ (seen[0], analytics.buildEventHit ("Tab clicked", "Voice 2", "Transient Controls"));
    EXPECT_EQ (seen[1]["cd"], "Library List View");

    analytics.setDeliveryObserver ({});
    analytics.sendEvent ("Panel Closed", "Dynamic input");
    EXPECT_EQ (seen.size(), 2u);
}

TEST (UsageAnalyticsTest, SessionsAndHitsFromSeveralThreadsSeeWholeCommonFields)
{
    auto& analytics = *UsageAnalytics::getInstance();
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};

    std::thread writer ([&]
                        {
                            for (int i = 0; i < 200; ++i)
                                analytics.startSession ("UA-00000000-" + juce::String (i % 10), productName, version);
                            stop = true; });

    std::vector<std::thread> readers;

    for (int r = 0; r < 3; ++r)
        readers.emplace_back ([&]
                              {
                                  while (! stop)
                                  {
                                      const auto hit = analytics.buildScreenViewHit ("Visualiser View");
                                      const auto n = hit.size();

                                      // Either no common fields (analytics off) or all six, then the hit's two.
                                      if (! (n == 2 || n == 8) || hit.getAllKeys()[n - 2] != "t")
                                          ++torn;
                                  } });

    writer.join();
    for (auto& t : readers)
        t.join();

    EXPECT_EQ (torn.load(), 0);
}
} // namespace
