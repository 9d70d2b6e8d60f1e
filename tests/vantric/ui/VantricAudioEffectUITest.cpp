/*
 * Checks how a panel ties a slider to a node of its value store. Binding copies the range,
 * default, skew and current value to the slider; from then on a store change moves the slider at
 * once, while listeners hear only of the binding itself, later, through the message queue. Each
 * test builds a BoundPanel, writes through the host or directly to a node, and reads the slider.
 * The queue has to be pumped before the log is counted or cleared.
 */
#include "EffectPanelTestSupport.h"

#include <vantric/ui/VantricTwoKnobComponent.h>

#include <MessagePump.h>

#include <gtest/gtest.h>

#include <limits>

namespace vantric::test
{
namespace
{
    /** A panel on an object whose "gain" binds host parameter 0 (-60..0, default 0, skew 1),
        "trim" a store node without range keys, and "loose" a store node with a range but no skew. */
    struct BoundPanel
    {
        explicit BoundPanel (bool integer = false)
            : host ([integer] (vesk::UiDefinition& panel)
                    {
                        panel.bindToParameter (0, "gain", "Gain", -60.0f, 0.0f, 0.0f, 1.0f);
                        auto attributes = panel.getObjectNode().getChildWithName ("attributes");
                        attributes.getOrCreateChildWithName ("trim", nullptr).setProperty ("binding", "/current/other/trim[value]", nullptr);
                        auto loose = attributes.getOrCreateChildWithName ("loose", nullptr);
                        loose.setProperty ("binding", "/current/other/loose[value]", nullptr);
                        loose.setProperty ("min", -10.0, nullptr);
                        loose.setProperty ("max", 10.0, nullptr);

                        if (integer)
                            panel.getGuiNode().setProperty ("integer", true, nullptr); })
        {
            slider.setTextValueSuffix (" dB");
            slider.addListener (&log);
        }

        juce::ValueTree storeNode (const juce::String& attribute) { return panel.getDefinition().getBoundTree (attribute); }

        // Declared before the panel because the panel's initialiser calls host.configFor(). The
        // slider is declared after the panel and so is destroyed before it.
        PanelHost host;
        VantricTwoKnobComponent panel{host.configFor()};
        juce::Slider slider;
        SliderLog log;
    };
} // namespace

TEST (VantricAudioEffectUITest, BindingTakesRangeDefaultSkewAndTheStoreValueTellingListenersOnceLater)
{
    for (const auto integer : {false, true})
    {
        SCOPED_TRACE (integer ? "integer panel" : "continuous panel");
        BoundPanel p (integer);
        // Written before the binding exists, so -12 can reach the slider only by being read at
        // bind time; it also differs from the default of 0.
        p.host.setParameterValue (0, -12.0);

        p.panel.bindSliderToAttribute (p.slider, "gain");

        EXPECT_EQ (p.slider.getMinimum(), -60.0);
        EXPECT_EQ (p.slider.getMaximum(), 0.0);
        EXPECT_EQ (p.slider.getInterval(), integer ? 1.0 : 0.0);
        EXPECT_EQ (p.slider.getDoubleClickReturnValue(), 0.0);
        EXPECT_EQ (p.slider.getSkewFactor(), 1.0);
        EXPECT_EQ (p.slider.getValue(), -12.0);
        EXPECT_TRUE (p.log.changes.empty());

        sonaplex::test::pumpMessages (50);
        ASSERT_EQ (p.log.changes.size(), 1u);
        EXPECT_EQ (p.log.changes[0].second, -12.0);
    }
}

TEST (VantricAudioEffectUITest, StoreChangesMoveTheSliderSilentlyAndOddValuesAreReadAsThePanelSays)
{
    BoundPanel p;
    p.panel.bindSliderToAttribute (p.slider, "gain");
    sonaplex::test::pumpMessages (30);
    // Drops the report caused by the binding, so that the final check for an empty log speaks of
    // store changes alone.
    p.log.changes.clear();

    // The rows run in order on one slider: the two ignored values expect -6 because the row before
    // them left it there.
    const struct
    {
        juce::var stored;
        double shown;
    } cases[] = {
        {-20.0, -20.0},
        {"-6 dB", -6.0},                                  // a unit: the slider's text conversion
        {std::numeric_limits<double>::quiet_NaN(), -6.0}, // ignored
        {std::numeric_limits<double>::infinity(), -6.0},  // ignored
        {" -4.5 ", -4.5},                                 // blanks are part of a number's text
        {"-6", -6.0},                                     // digits and a minus: a number
        {"gain", 0.0},                                    // unreadable text: what the conversion gives
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        p.host.setParameterValue (0, c.stored);
        EXPECT_EQ (p.slider.getValue(), c.shown);
        // Nothing is written back.
        EXPECT_EQ (p.storeNode ("gain").getProperty ("value").toString(), c.stored.toString());
    }

    sonaplex::test::pumpMessages (50);
    EXPECT_TRUE (p.log.changes.empty());
}

TEST (VantricAudioEffectUITest, MissingRangeKeysReadAsZeroWithoutACrash)
{
    BoundPanel p;
    p.storeNode ("trim").setProperty ("value", 3.0, nullptr);

    p.panel.bindSliderToAttribute (p.slider, "trim");
    EXPECT_EQ (p.slider.getMinimum(), 0.0);
    EXPECT_EQ (p.slider.getMaximum(), 0.0);
    // The stored 3.0 cannot show: with both limits at 0 the slider is held to 0.
    EXPECT_EQ (p.slider.getValue(), 0.0);
    p.slider.setSize (40, 100);
    paintToImage (p.slider);

    p.panel.bindSliderToAttribute (p.slider, "loose");
    EXPECT_EQ (p.slider.getMinimum(), -10.0);
    EXPECT_EQ (p.slider.getMaximum(), 10.0);
    EXPECT_EQ (p.slider.getSkewFactor(), 0.0);

    // Without a binding nothing is followed and the slider takes 0.
    p.slider.setValue (5.0);
    p.panel.bindSliderToAttribute (p.slider, "unbound");
    // The slider stood at 5, inside its -10..10 range, so the 0 here is a real change.
    EXPECT_EQ (p.slider.getValue(), 0.0);
}

TEST (VantricAudioEffectUITest, EachBindingAddsOneMoreStoreCallbackWithTheSameEffect)
{
    BoundPanel p;
    auto& watchers = p.panel.getDefinition().getWatchers();
    // Counted as a difference, since the panel may already have watchers of its own.
    const auto before = watchers.getNumPropertyWatchers();

    p.panel.bindSliderToAttribute (p.slider, "gain");
    p.panel.bindSliderToAttribute (p.slider, "gain");
    EXPECT_EQ (watchers.getNumPropertyWatchers(), before + 2);

    p.host.setParameterValue (0, -42.0);
    EXPECT_EQ (p.slider.getValue(), -42.0);

    // A bound slider that goes first leaves its callbacks harmless.
    auto doomed = std::make_unique<juce::Slider>();
    p.panel.bindSliderToAttribute (*doomed, "gain");
    // The panel's callbacks for this slider stay registered, so the next store change still runs
    // them.
    doomed.reset();
    p.host.setParameterValue (0, -41.0);
    EXPECT_EQ (p.slider.getValue(), -41.0);
}

TEST (VantricAudioEffectUITest, ListenersAreAddedOnceAndToldLastAddedFirst)
{
    BoundPanel p;
    std::vector<int> order;

    struct Ordered : VantricAudioEffectUI::Listener
    {
        Ordered (std::vector<int>& o, int i)
            : order (o)
            , id (i)
        {
        }

        void parameterChanged (juce::String, float) override { order.push_back (id); }
        std::vector<int>& order;
        int id;
    } first (order, 1), second (order, 2);

    p.panel.addListener (&first);
    p.panel.addListener (&second);
    // A repeated add neither duplicates the listener nor moves it: a second entry would give three
    // calls, and a move to the end would give {1, 2}.
    p.panel.addListener (&first);
    p.panel.addListener (nullptr);

    p.panel.getComboBox (0)->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (order, (std::vector<int>{2, 1}));
}
} // namespace vantric::test
