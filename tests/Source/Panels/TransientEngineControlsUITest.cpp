/*
 * Tests one voice's transient engine tab inside an AudioControlsView that is bound to a
 * PluginStore. TransientTab writes the switch to the voice's node first, then builds, sizes and
 * configures the view and lets pending messages settle, so the stored switch is in place when the
 * tab first loads. From there a test either writes to the store and looks at the knobs, or works
 * the switch or a slider and looks at the store, the painted pixels and the recorded hits. Voices
 * count from 0, and a parameter's number is a base for the knob plus the voice.
 */
#include "PanelsTestSupport.h"

#include <Source/Panels/AudioControlsView.h>

#include <gtest/gtest.h>

using namespace sonaplex::test;

namespace
{
const juce::Identifier transientKey ("p_TRANSIENT_ENGINE_IS_ON");

struct TransientTab
{
    explicit TransientTab (int voiceToUse, const juce::var& storedSwitch = true)
        : voice (voiceToUse)
    {
        // A void argument leaves the property out altogether, which is a different case from
        // storing false.
        if (!storedSwitch.isVoid())
            store.voiceControls (voice).setProperty (transientKey, storedSwitch, nullptr);

        view = std::make_unique<AudioControlsView> (store.config);
        view->setBounds (0, 0, 360, 525);
        view->configure();
        settle();
    }

    TransientEngineControlsUI& tab() { return view->getTransientControls (voice); }

    // A point on a knob's dial ring at a fraction of its travel, in the tab's coordinates.
    juce::Point<int> ringPoint (int knob, float travel)
    {
        auto& k = tab().getKnob (knob);
        auto& slider = k.getSlider();
        const auto params = slider.getRotaryParameters();
        const auto w = (float) slider.getWidth(), h = (float) slider.getHeight();
        const auto r = juce::jmin (0.8f * w / 2.0f, 0.8f * h / 2.0f) - 2.0f;
        // Each position is relative to its parent, so the sum is in tab coordinates only while the
        // slider sits directly in the knob and the knob directly in the tab. The dial's centre
        // lies at 58% of the slider's height, not at half.
        const auto centre = k.getPosition().toFloat() + slider.getPosition().toFloat() + juce::Point<float> (w / 2.0f, 0.58f * h);
        const auto angle = params.startAngleRadians + travel * (params.endAngleRadians - params.startAngleRadians);
        const auto radius = r * 0.855f;
        // JUCE measures rotary angles clockwise from twelve o'clock, hence sine for x and minus
        // cosine for y: angle 0 gives a point straight above the centre.
        return juce::Point<float> (centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle)).roundToInt();
    }

    const int voice;
    PluginStore store;
    // Declared after store so that it is destroyed first, as it is built on store.config.
    std::unique_ptr<AudioControlsView> view;
};
} // namespace

TEST (TransientEngineControlsUITest, KnobsBindTheVoicesTransientParametersAndSitInTwoColumns)
{
    TransientTab t (1);
    const struct
    {
        const char* caption;
        int slot;
        double minimum, maximum, value;
    } knobs[] = {{"Variation", 25, 0.0, 1.0, 0.5}, {"Threshold", 29, -35.0, 0.0, -5.8}, {"Attack", 33, 0.0, 1.0, 0.1}, {"Main/Trans", 41, 0.0, 1.0, 0.0}, {"Decay", 37, 0.0, 1.0, 1.0}};

    ASSERT_EQ (t.tab().getNumKnobs(), 5);
    for (int i = 0; i < 5; ++i)
    {
        auto& slider = t.tab().getKnob (i).getSlider();
        EXPECT_EQ (t.tab().getKnob (i).getCaptionLabel().getText(), knobs[i].caption);
        EXPECT_DOUBLE_EQ (slider.getMinimum(), knobs[i].minimum) << i;
        EXPECT_DOUBLE_EQ (slider.getMaximum(), knobs[i].maximum) << i;
        // -5.8 and 0.1 have no exact binary form, and passing through a float can shift them by up
        // to about 2.4e-7, so an exact double comparison would be too strict.
        EXPECT_NEAR (slider.getValue(), knobs[i].value, 1.0e-6) << i;
        EXPECT_TRUE (t.tab().getKnob (i).getEnabledState()) << i;
    }

    // The tab's layout at 360 x 129 (the tabbed panel's 159 less its 30-pixel tab bar).
    t.tab().setSize (360, 129);
    EXPECT_EQ (t.tab().getTransientSwitch().getBounds(), juce::Rectangle<int> (5, 5, 24, 24));
    // Threshold is the larger knob and stands alone on the left. The other four form columns at x
    // 180 and 280, with the lower row starting where the upper one ends: 3 + 61 = 64.
    EXPECT_EQ (t.tab().getKnob (1).getBounds(), juce::Rectangle<int> (40, 32, 70, 70));
    EXPECT_EQ (t.tab().getKnob (0).getBounds(), juce::Rectangle<int> (180, 3, 61, 61));
    EXPECT_EQ (t.tab().getKnob (3).getBounds(), juce::Rectangle<int> (180, 64, 61, 61));
    EXPECT_EQ (t.tab().getKnob (2).getBounds(), juce::Rectangle<int> (280, 3, 61, 61));
    EXPECT_EQ (t.tab().getKnob (4).getBounds(), juce::Rectangle<int> (280, 64, 61, 61));
}

TEST (TransientEngineControlsUITest, SwitchingTheEngineOffDisablesAndRecoloursTheFiveKnobs)
{
    TransientTab t (2);
    HitRecorder recorder;
    // The size must be set before ringPoint is called, because it reads the knobs' current bounds.
    t.tab().setSize (360, 129);
    // Attack (0.1): value arc near the start, track beyond it.
    const auto valuePoint = t.ringPoint (2, 0.04f), trackPoint = t.ringPoint (2, 0.7f);

    // triggerClick only posts the click, so nothing has changed until settle has run the message
    // loop.
    t.tab().getTransientSwitch().triggerClick();
    settle();
    EXPECT_FALSE ((bool) t.store.voiceControls (2).getProperty (transientKey));

    auto image = paintToImage (t.tab());
    EXPECT_EQ (image.getPixelAt (trackPoint.x, trackPoint.y), juce::Colour (0xff000000)) << image.getPixelAt (trackPoint.x, trackPoint.y).toString();
    EXPECT_EQ (image.getPixelAt (valuePoint.x, valuePoint.y), juce::Colour (0xff1a1e21)) << image.getPixelAt (valuePoint.x, valuePoint.y).toString();

    for (int i = 0; i < 5; ++i)
    {
        auto& knob = t.tab().getKnob (i);
        EXPECT_FALSE (knob.getSlider().isEnabled()) << i;
        // White at alpha 0x26, which is 38 of 255 or about 15% opacity.
        EXPECT_EQ (knob.getCaptionLabel().findColour (juce::Label::textColourId), juce::Colour (0x26ffffff)) << i;
        EXPECT_EQ (knob.getValueLabel().findColour (juce::Label::textColourId), juce::Colour (0x26ffffff)) << i;
    }

    t.tab().getTransientSwitch().triggerClick();
    settle();
    EXPECT_TRUE (t.tab().getKnob (0).getSlider().isEnabled());
    image = paintToImage (t.tab());
    EXPECT_TRUE (isYellow (image.getPixelAt (valuePoint.x, valuePoint.y))) << image.getPixelAt (valuePoint.x, valuePoint.y).toString();

    // Comparing the whole list also proves that the knobs report nothing of their own when the
    // switch disables or enables them.
    const std::vector<Hit> expected{{"Clicked Button", "Voice 2", "Transient Engine off"}, {"Clicked Button", "Voice 2", "Transient Engine on"}};
    EXPECT_EQ (recorder.hits, expected);
}

TEST (TransientEngineControlsUITest, NodeWithoutTheSwitchShowsTheEngineOffAfterTheFirstReload)
{
    // The empty braces make a void var, so the node has no switch property and the tab has to take
    // that as off.
    TransientTab t (0, {});
    EXPECT_FALSE (t.tab().getTransientSwitch().getToggleState());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (t.tab().getKnob (i).getEnabledState()) << i;
}

TEST (TransientEngineControlsUITest, ReloadsRebindWithoutASecondStoreCallback)
{
    TransientTab t (3);
    auto& watchers = t.view->getDefinition().getWatchers();
    // Taken after the view is configured, so the tab's own registrations are already in the count
    // and a reload that added another would raise it.
    const auto callbacks = watchers.getNumPropertyWatchers();

    t.tab().voiceAudioControlsReloaded();
    t.tab().voiceAudioControlsReloaded();
    EXPECT_EQ (watchers.getNumPropertyWatchers(), callbacks);

    // Each knob follows its parameter once, without writing back.
    t.store.storeParameter (31, -20.0);
    // 31 is 28 + 3, the Threshold of voice 3, shown by knob 1.
    EXPECT_NEAR (t.tab().getKnob (1).getSlider().getValue(), -20.0, 1.0e-9);
    // Text with no number in it leaves the knob at -20, text that starts with a number sets it to
    // that number, and NaN leaves the -6 from the step before.
    t.store.storeParameter (31, "abc");
    EXPECT_NEAR (t.tab().getKnob (1).getSlider().getValue(), -20.0, 1.0e-9);
    t.store.storeParameter (31, "-6 dB");
    EXPECT_NEAR (t.tab().getKnob (1).getSlider().getValue(), -6.0, 1.0e-9);
    t.store.storeParameter (31, std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR (t.tab().getKnob (1).getSlider().getValue(), -6.0, 1.0e-9);
}

TEST (TransientEngineControlsUITest, DraggingMainTransOfVoiceThreeWritesItsParameterAndReports)
{
    TransientTab t (3);
    HitRecorder recorder;
    auto& mix = t.tab().getKnob (3).getSlider();

    {
        const juce::Slider::ScopedDragNotification drag (mix);
        mix.setValue (0.25, juce::sendNotificationSync);
        // Checked while the drag is still open: the store follows each change and does not wait
        // for the release. 0.25 is exact as a float, so it compares directly.
        EXPECT_DOUBLE_EQ ((double) t.store.storedParameter (43), 0.25);
        mix.setValue (0.6, juce::sendNotificationSync);
    }

    // The value is held with float precision, so it equals 0.6f widened to double (about
    // 0.60000002) and not the double 0.6.
    EXPECT_DOUBLE_EQ ((double) t.store.storedParameter (43), (double) 0.6f);
    EXPECT_FLOAT_EQ (t.store.hostValue (43), 0.6f);
    // Two value changes within one drag give a single hit.
    const std::vector<Hit> expected{{"Slider value changed", "Voice 3", "Main/Trans"}};
    EXPECT_EQ (recorder.hits, expected);
}
