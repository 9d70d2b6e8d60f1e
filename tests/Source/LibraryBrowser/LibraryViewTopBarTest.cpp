/*
 * Drives a real LibraryViewTopBar on a BrowserRig and checks what comes out: listener calls,
 * button and label state, router messages and painted pixels. JUCE's triggerClick posts its click,
 * so a test must run the message loop before it looks at the result. Router messages and store
 * property writes are checked straight after they are sent, so they have to take effect within the
 * call. The Corpusmaker tests point SONAPLEX_PREFIX at a temporary folder and wait for an answer
 * that comes from off the message thread. The hover test paints its look directly, without a bar.
 */
#include "LibraryBrowserTestSupport.h"

#include <HeldDiskLooks.h>
#include <MessagePump.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/LibraryBrowser/LibraryViewTopBar.h>

#include <gtest/gtest.h>

namespace library_browser::test
{
namespace
{
    // Prefixes its entries with a name, so two listeners writing into one log show both who was
    // told and in which order. The log is held by reference and must outlive the listener.
    struct BarEvents : LibraryViewTopBar::Listener
    {
        explicit BarEvents (juce::StringArray& logToUse, juce::String nameToUse)
            : log (logToUse)
            , name (std::move (nameToUse))
        {
        }

        void backPressed() override { log.add (name + ":back"); }
        void voiceSelected (int voice) override { log.add (name + ":voice " + juce::String (voice)); }
        void dynamicInputPanelToggled (bool open) override { log.add (name + ":dynamic " + juce::String ((int) open)); }

        juce::StringArray& log;
        juce::String name;
    };

    // Returns a handle on the store's own node, created if absent, so a property set on it reaches
    // whatever listens to the store.
    juce::ValueTree customNode (BrowserRig& rig, const juce::String& type)
    {
        return vesk::ValueTreePath (rig.store().getRoot(), "/current/other/customPresetData/" + type).findOrCreate();
    }

    // Reads the four dots as digits, voice 0 first: "0010" means that voice 2 alone is lit.
    juce::String dotStates (LibraryViewTopBar& bar)
    {
        juce::String states;
        for (int i = 0; i < 4; ++i)
            states << (bar.getVoiceChooserButton (i).getToggleState() ? "1" : "0");
        return states;
    }

    /** SONAPLEX_PREFIX set for the object's life. */
    struct ScopedPrefix
    {
        // The old value is read in the initialiser, before the body overwrites it. The environment
        // belongs to the whole process, so the change reaches other code until the destructor
        // runs.
        explicit ScopedPrefix (const juce::File& prefix)
            : previous (juce::SystemStats::getEnvironmentVariable ("SONAPLEX_PREFIX", {}))
        {
            ::setenv ("SONAPLEX_PREFIX", prefix.getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedPrefix()
        {
            // An empty previous value counts as not set, so the variable is removed rather than
            // left behind as an empty string.
            if (previous.isEmpty())
                ::unsetenv ("SONAPLEX_PREFIX");
            else
                ::setenv ("SONAPLEX_PREFIX", previous.toRawUTF8(), 1);
        }

        juce::String previous;
    };
} // namespace

TEST (LibraryViewTopBarTest, VoiceDotClickChoosesThatVoiceAndShowsTheBackButton)
{
    BrowserRig rig;
    LibraryViewTopBar bar (rig.config());
    bar.setSize (360, 39);
    juce::StringArray log;
    BarEvents first (log, "a"), second (log, "b");
    bar.addListener (&first);
    bar.addListener (&second);
    // Adding a listener twice must not double its reports: the logs below hold one "a" entry per
    // event. They also fix the order, with the listener added later told first.
    bar.addListener (&first);
    // Hidden, and voice 0 lit, before the click: the checks then prove that the click itself
    // showed the button and moved the light.
    bar.setBackButtonVisible (false);
    bar.setSelectedVoiceButton (0);

    bar.getVoiceChooserButton (2).triggerClick();
    sonaplex::test::pumpMessages (20);

    EXPECT_EQ (dotStates (bar), "0010");
    EXPECT_TRUE (bar.getBackButton().isVisible());
    EXPECT_EQ (log, juce::StringArray ({"b:voice 2", "a:voice 2"}));

    log.clear();
    bar.getBackButton().triggerClick();
    bar.getDynamicInputButton().triggerClick();
    sonaplex::test::pumpMessages (20);
    // Both clicks were queued before the loop ran and are answered in that order. The dynamic
    // button started off, so its click reports 1.
    EXPECT_EQ (log, juce::StringArray ({"b:back", "a:back", "b:dynamic 1", "a:dynamic 1"}));
}

TEST (LibraryViewTopBarTest, MessagesSwitchBetweenTheDotsAndTheLibraryLabel)
{
    BrowserRig rig;
    LibraryViewTopBar bar (rig.config());
    bar.setSize (360, 39);
    EXPECT_FALSE (bar.getLibraryLabel().isVisible());

    auto& router = rig.router();
    router.sendMessage ({router.getMessageId (LibraryViewTopBar::setVoiceChooserButtonsAddress), false});
    router.sendMessage ({router.getMessageId (LibraryViewTopBar::setLibraryLabelTextAddress), "Rust Choir"});

    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (bar.getVoiceChooserButton (i).isVisible());
    EXPECT_TRUE (bar.getLibraryLabel().isVisible());
    EXPECT_EQ (bar.getLibraryLabel().getText(), "Rust Choir");
    // The label starts 36 pixels in, takes 70 percent of the bar's width (252 of 360) and fills
    // its height.
    EXPECT_EQ (bar.getLibraryLabel().getBounds(), juce::Rectangle<int> (36, 0, (int) (360 * 0.7f), 39));
    EXPECT_EQ (bar.getLibraryLabel().findColour (juce::Label::textColourId), juce::Colour (0xccd3d3d3));

    // Bringing the dots back must hide the label by itself; no second label message is sent.
    router.sendMessage ({router.getMessageId (LibraryViewTopBar::setVoiceChooserButtonsAddress), true});
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (bar.getVoiceChooserButton (i).isVisible());
    EXPECT_FALSE (bar.getLibraryLabel().isVisible());
}

TEST (LibraryViewTopBarTest, StoredActiveVoiceAndDynamicInputAreFollowedWithoutReports)
{
    BrowserRig rig;
    LibraryViewTopBar bar (rig.config());
    juce::StringArray log;
    BarEvents events (log, "a");
    bar.addListener (&events);
    auto activeVoice = customNode (rig, kActiveVoiceIndexTreeType);
    auto switches = customNode (rig, kNonAutomatableParamTreeType);
    bar.setBackButtonVisible (false);

    // Set once before the loop, so that the checks inside show a change of voice leaving this
    // switch on.
    switches.setProperty (juce::Identifier (kNonAutomatablePropertyIds[0]), true, nullptr);

    const struct
    {
        juce::var index;
        const char* dots;
    } cases[] = {{1, "0100"}, {3, "0001"}, {0, "1000"}, {4, "0000"}, {-1, "0000"}, {99, "0000"}, {2, "0010"}};

    for (const auto& c : cases)
    {
        activeVoice.setProperty (juce::Identifier (kActiveVoicePropertyIds[0]), c.index, nullptr);
        EXPECT_EQ (dotStates (bar), c.dots) << c.index.toString();
        EXPECT_TRUE (bar.getDynamicInputButton().getToggleState()) << c.index.toString();
        EXPECT_FALSE (bar.getBackButton().isVisible()) << "nothing else is touched";
    }

    EXPECT_TRUE (log.isEmpty()) << log.joinIntoString (",");

    // A preset replaces the whole custom data: the bar follows the new node.
    auto current = rig.store().getCurrentCopy();
    // The path starts at "other" because the copy is already the current node, while customNode
    // walks down from the root.
    auto node = vesk::ValueTreePath (current, "other/customPresetData/" + kActiveVoiceIndexTreeType).findOrCreate();
    // The loop left voice 2 lit, so "0001" can come only from the replaced node.
    node.setProperty (juce::Identifier (kActiveVoicePropertyIds[0]), 3, nullptr);
    rig.store().replaceCurrent (current);
    sonaplex::test::pumpMessages (20);
    EXPECT_EQ (dotStates (bar), "0001");
}

TEST (LibraryViewTopBarTest, MissingOrUnusableCorpusmakerSendsTheMissingMessageOnce)
{
    // Declared before the prefix guard, so it is destroyed after it: the variable is restored
    // while the folder still exists.
    sonaplex::test::ScopedTempFolder prefix;
    const ScopedPrefix scoped (prefix.get());
    const auto program = prefix.get().getChildFile ("bin/Corpusmaker");

    // The cases build on one another and must keep their order: the second writes a file where the
    // first had nothing, and the third replaces that file with a folder.
    const struct
    {
        const char* what;
        std::function<void()> prepare;
    } cases[] = {
        {"no program", [] {}},
        {"not executable", [program]
         {
             program.getParentDirectory().createDirectory();
             program.replaceWithText ("#!/bin/sh\nexit 0\n");
             // The content is a valid script, so the missing execute permission is what makes it
             // unusable.
             program.setExecutePermission (false);
         }},
        {"a folder in its place", [program]
         {
             program.deleteFile();
             program.createDirectory();
         }},
    };

    for (const auto& c : cases)
    {
        c.prepare();
        // A new rig, log and bar per case keep an earlier case's message out of this count.
        BrowserRig rig;
        MessageLog messages (rig.router());
        messages.watch (kShowCorpusmakerMissingKey);
        LibraryViewTopBar bar (rig.config());
        bar.getOpenBuilderButton().triggerClick();
        // Looked for off the message thread: waited for as the answer of that look.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return !messages.entries.isEmpty(); },
                                                sonaplex::test::waitLimitMs));
        // The first wait ends at the first message. This one gives a repeated message time to
        // arrive, so the comparison below can tell once from twice.
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        EXPECT_EQ (messages.entries, juce::StringArray ("show_corpusmaker_missing=1")) << c.what;
    }
}

TEST (LibraryViewTopBarTest, CorpusmakerIsLookedForOffTheMessageThreadAndAMissingOneToldOnceTheDiskAnswers)
{
    sonaplex::test::ScopedTempFolder prefix;
    const ScopedPrefix scoped (prefix.get());
    BrowserRig rig;
    MessageLog messages (rig.router());
    messages.watch (kShowCorpusmakerMissingKey);
    LibraryViewTopBar bar (rig.config());

    {
        // Holds the disk's answer until the block ends. Inside it the click is handled and the
        // loop runs on, yet nothing may be reported missing.
        sonaplex::test::HeldDiskLooks held;
        bar.getOpenBuilderButton().triggerClick();
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        EXPECT_TRUE (messages.entries.isEmpty()) << messages.entries.joinIntoString ("|");
    }

    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_EQ (messages.entries, juce::StringArray ("show_corpusmaker_missing=1"));
}

TEST (LibraryViewTopBarTest, SnapshotAt360By39)
{
    BrowserRig rig;
    LibraryViewTopBar bar (rig.config());
    bar.setSize (360, 39);
    bar.setSelectedVoiceButton (3);

    // The dots form a two by two grid of 10 pixel squares, 17 pixels apart: 166 + 17 = 183 across
    // and 6 + 17 = 23 down.
    EXPECT_EQ (bar.getVoiceChooserButton (0).getBounds(), juce::Rectangle<int> (166, 6, 10, 10));
    EXPECT_EQ (bar.getVoiceChooserButton (1).getBounds(), juce::Rectangle<int> (183, 6, 10, 10));
    EXPECT_EQ (bar.getVoiceChooserButton (2).getBounds(), juce::Rectangle<int> (166, 23, 10, 10));
    EXPECT_EQ (bar.getVoiceChooserButton (3).getBounds(), juce::Rectangle<int> (183, 23, 10, 10));
    EXPECT_EQ (bar.getBackButton().getBounds(), juce::Rectangle<int> (9, 8, 22, 22));
    EXPECT_EQ (bar.getOpenBuilderButton().getBounds(), juce::Rectangle<int> (288, 3, 32, 32));
    EXPECT_EQ (bar.getDynamicInputButton().getBounds(), juce::Rectangle<int> (324, 3, 32, 32));

    const auto image = vesk::test::paintToImage (bar);
    // The centre of dot 3, at 183 + 5 and 23 + 5; the next line samples the centre of dot 0 in the
    // same way.
    const auto on = image.getPixelAt (188, 28);
    const auto off = image.getPixelAt (171, 11);
    EXPECT_GT (on.getBlue(), on.getRed() + 100) << "the chosen voice is a blue dot: " << on.toString();
    EXPECT_LT (std::abs ((int) off.getBlue() - (int) off.getRed()), 40) << "the others are grey: " << off.toString();
    // Column 200 lies right of the dots, which end at 193, so these two samples see the
    // background.
    EXPECT_EQ (image.getPixelAt (200, 2).getAlpha(), 255) << "the background covers the bar";
    EXPECT_LT (image.getPixelAt (200, 36).getBrightness(), image.getPixelAt (200, 2).getBrightness()) << "darkening downwards";
}

TEST (LibraryViewTopBarTest, DynamicInputHoverShowsOnlyWhileOff)
{
    dynamicInputButtonLAF look;
    juce::ToggleButton button;
    button.setSize (32, 32);

    // Paints into a fresh transparent image on every call, so the sampled pixel depends on this
    // call's two flags and not on an earlier paint.
    const auto paint = [&] (bool on, bool over)
    {
        button.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 32, 32, true);
        juce::Graphics g (image);
        look.drawToggleButton (g, button, over, false);
        return image.getPixelAt (5, 16);
    };

    // While on, hovering changes nothing at that pixel. While off, it must brighten it by more
    // than 0.1 on JUCE's 0 to 1 scale.
    EXPECT_EQ (paint (true, true), paint (true, false));
    EXPECT_GT (paint (false, true).getBrightness(), paint (false, false).getBrightness() + 0.1f);
    EXPECT_NE (paint (true, false), paint (false, false));
}
} // namespace library_browser::test
