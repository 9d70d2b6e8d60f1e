/*
 * Checks a rotary knob with an editable readout, bound to one attribute of a real plug-in store,
 * and then the panel that places two of them. Typed text or a double click moves the slider, whose
 * notification writes the store; a change in the store moves the slider and the readout without a
 * write back. The tests count writes and notifications to keep these two directions apart. The
 * last ones paint the knobs and sample single pixels, so they depend on the exact bounds set
 * beforehand.
 */
#include "PanelsTestSupport.h"

#include <Source/Panels/MasterControlsPanel.h>
#include <Source/Panels/TessivRotaryEncoder.h>

#include <gtest/gtest.h>

using namespace sonaplex::test;

namespace
{
// Slot 0 is "MasterDryWet" (0..1, default 0.5), slot 1 "MasterVolume".
struct DryWet
{
    // The label bounds and the sampled pixels in the tests below hold for this size.
    DryWet() { encoder.setBounds (0, 0, 115, 115); }

    PluginStore store;
    // Shown as value x 100 with no decimals and a "%", in steps of 0.01. The voice index -1 means
    // no voice. It has to follow the store, whose config it takes.
    TessivRotaryEncoder encoder{store.config, "MasterDryWet", 100.0f, "%", 0, 0.01f, -1};
};

// Counts the knob's value-change notifications, through which alone the encoder writes the store.
struct SliderNotifications : juce::Slider::Listener
{
    // Has to be destroyed before the slider it refers to, so declare it after the encoder's owner.
    explicit SliderNotifications (juce::Slider& s)
        : slider (s)
    {
        slider.addListener (this);
    }

    ~SliderNotifications() override { slider.removeListener (this); }

    void sliderValueChanged (juce::Slider*) override { ++count; }

    juce::Slider& slider;
    int count = 0;
};

// Stands for a finished edit of the readout: the synchronous notification hands the text to the
// encoder, and settle() delivers what the slider posts, so the store is up to date on return.
void type (TessivRotaryEncoder& encoder, const juce::String& text)
{
    encoder.getValueLabel().setText (text, juce::sendNotificationSync);
    settle();
}
} // namespace

TEST (TessivRotaryEncoderTest, ReadoutTextFollowsMultiplierDecimalsAndSuffix)
{
    PluginStore store;
    TessivRotaryEncoder percent (store.config, "MasterDryWet", 100.0f, "%", 0, 0.01f, -1);
    TessivRotaryEncoder speed (store.config, "PlaybackSpeed0", 2.0f, {}, 2, 0.01f, 0);
    TessivRotaryEncoder plain (store.config, "MasterVolume", 1.0f, {}, 2, 0.01f, -1);

    // Without decimals the scaled value is floored, yet a product just short of a whole number
    // because of float precision still counts as that number. With two decimals it is rounded, and
    // a negative value that rounds to zero loses its sign.
    const struct
    {
        TessivRotaryEncoder& encoder;
        float value;
        const char* text;
    } cases[] = {
        {percent, 0.5f, "50%"},
        {percent, 0.257f, "25%"}, // floor, not rounding
        {percent, 0.53f, "53%"},  // 52.999996 in single precision
        {percent, 0.59f, "59%"},
        {percent, 1.0f, "100%"},
        {percent, 0.0f, "0%"},
        {percent, -0.03f, "-3%"},
        {speed, 0.5f, "1.00"},
        {speed, 1.0f, "2.00"},
        {plain, 0.5f, "0.50"},
        {plain, 0.125f, "0.13"}, // half up
        {plain, -1.0f, "-1.00"},
        {plain, -0.004f, "0.00"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.encoder.getValueText (c.value), c.text) << c.value;
}

TEST (TessivRotaryEncoderTest, TakesRangeDefaultAndValueFromItsAttribute)
{
    DryWet d;
    auto& slider = d.encoder.getSlider();
    EXPECT_DOUBLE_EQ (slider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 1.0);
    EXPECT_FLOAT_EQ ((float) slider.getInterval(), 0.01f);
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 0.5);
    EXPECT_NEAR (slider.getValue(), 0.5, 1.0e-6);
    EXPECT_EQ (d.encoder.getValueLabel().getText(), "50%");
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    // The label is centred on the knob: 34 + 46 / 2 = 57 and 43 + 28 / 2 = 57, in a square of 115.
    EXPECT_EQ (d.encoder.getValueLabel().getBounds(), juce::Rectangle<int> (34, 43, 46, 28));
}

TEST (TessivRotaryEncoderTest, TypedNumbersSetTheKnobAndTheStore)
{
    DryWet d;
    WriteCounter writes (d.store.parameterNode (0));

    // 150 / 100 = 1.5 lies above the range, so knob, store and host all end at 1.0.
    type (d.encoder, "150");
    EXPECT_NEAR (d.encoder.getSlider().getValue(), 1.0, 1.0e-6);
    EXPECT_DOUBLE_EQ ((double) d.store.storedParameter (0), 1.0);
    EXPECT_FLOAT_EQ (d.store.hostValue (0), 1.0f);
    EXPECT_EQ (d.encoder.getValueLabel().getText(), "100%");

    // Blanks and the suffix do not disturb the number: 25 / 100 = 0.25.
    type (d.encoder, " 25 %");
    EXPECT_DOUBLE_EQ ((double) d.store.storedParameter (0), 0.25);
    EXPECT_EQ (d.encoder.getValueLabel().getText(), "25%");
    // Taken as a baseline, so the checks below do not depend on how many writes the two entries
    // above caused.
    const auto writesSoFar = writes.writes;

    // The current value typed again: nothing is written and the text stays as typed.
    type (d.encoder, "25.0");
    EXPECT_EQ (writes.writes, writesSoFar);
    EXPECT_EQ (d.encoder.getValueLabel().getText(), "25.0");

    // Text that holds no number keeps the value and shows it again.
    type (d.encoder, "loud");
    EXPECT_EQ (writes.writes, writesSoFar);
    EXPECT_NEAR (d.encoder.getSlider().getValue(), 0.25, 1.0e-6);
    EXPECT_EQ (d.encoder.getValueLabel().getText(), "25%");
}

TEST (TessivRotaryEncoderTest, FollowsStoreValuesWithoutWritingBack)
{
    DryWet d;
    // The order matters: NaN, infinity and "abc" are ignored, so they still expect the 0.7 of the
    // case before them. Finite numbers are clamped instead, and text counts by its leading number,
    // so "-6 dB" becomes -6 and then 0.0. Neighbouring stored values differ, since setting an
    // equal property would not be reported.
    const struct
    {
        juce::var stored;
        double expected;
    } cases[] = {{juce::var (0.3), 0.3},
                 {juce::var ("0.7"), 0.7},
                 {juce::var (std::numeric_limits<double>::quiet_NaN()), 0.7},
                 {juce::var (-std::numeric_limits<double>::infinity()), 0.7},
                 {juce::var ("abc"), 0.7},
                 {juce::var ("-6 dB"), 0.0},
                 {juce::var ("1"), 1.0},
                 {juce::var (1.0e300), 1.0},
                 {juce::var (-1.0e300), 0.0}};

    WriteCounter writes (d.store.parameterNode (0));
    SliderNotifications notifications (d.encoder.getSlider());

    for (const auto& c : cases)
    {
        d.store.storeParameter (0, c.stored);
        // Read without settle(): the encoder has to follow the store synchronously.
        EXPECT_NEAR (d.encoder.getSlider().getValue(), c.expected, 1.0e-6) << c.stored.toString();
        EXPECT_EQ (d.encoder.getValueLabel().getText(), d.encoder.getValueText ((float) c.expected)) << c.stored.toString();
    }

    // One write per case, which is the test's own; a write back by the encoder would raise the
    // count.
    EXPECT_EQ (writes.writes, (int) std::size (cases));

    // The encoder writes the store only when its knob tells it of a change: none arrives later.
    settle();
    EXPECT_EQ (notifications.count, 0);
}

TEST (TessivRotaryEncoderTest, DoubleClickReturnsToTheDefaultAndReportsTheDragEnd)
{
    PluginStore store;
    TessivRotaryEncoder speed (store.config, "PlaybackSpeed2", 2.0f, {}, 2, 0.01f, 2);
    speed.setBounds (0, 0, 115, 115);
    // Slot 4 holds PlaybackSpeed2. Moving it off its default of 0.5 gives the double click
    // something to change; 0.9 x 2 reads "1.80".
    store.storeParameter (4, 0.9);
    ASSERT_EQ (speed.getValueLabel().getText(), "1.80");

    HitRecorder recorder;
    auto& knob = speed.getSlider();
    knob.mouseDoubleClick (mouseAt (knob, {10.0f, 100.0f}, 2));

    EXPECT_DOUBLE_EQ ((double) store.storedParameter (4), 0.5);
    EXPECT_EQ (speed.getValueLabel().getText(), "1.00");
    // An assertion that stops the test, because the next line reads the first element.
    ASSERT_EQ (recorder.hits.size(), 1u);
    EXPECT_EQ (recorder.hits[0], (Hit{"Slider value changed", "Voice 2", "PlaybackSpeed2"}));
}

TEST (TessivRotaryEncoderTest, KnobAtHalfFillsTheLeftOfItsRingInYellow)
{
    DryWet d;
    auto image = paintToImage (d.encoder);
    // The ring's middle is near x = 57, so x = 25 lies on its left side, which the value arc
    // covers at half, and x = 90 on the right, where the bare track shows.
    EXPECT_TRUE (isYellow (image.getPixelAt (25, 57))) << image.getPixelAt (25, 57).toString();
    EXPECT_FALSE (isYellow (image.getPixelAt (90, 57))) << image.getPixelAt (90, 57).toString();
    EXPECT_GT (image.getPixelAt (90, 57).getAlpha(), 0);

    // Disabled, the track turns opaque grey; the value part stays yellow.
    d.encoder.setEnabled (false);
    // The earlier image is a snapshot, so the disabled look needs a new paint.
    image = paintToImage (d.encoder);
    EXPECT_TRUE (isYellow (image.getPixelAt (25, 57)));
    const auto track = image.getPixelAt (90, 57);
    EXPECT_EQ (track.getAlpha(), 255);
    EXPECT_NEAR (track.getRed(), 0x80, 30);
}

TEST (MasterControlsPanelTest, ShowsBothMastersFromTheStoreCentredOnTheirHalves)
{
    PluginStore store;
    MasterControlsPanel panel (store.config);
    panel.setBounds (0, 0, 360, 159);

    EXPECT_EQ (panel.getDryWetEncoder().getValueLabel().getText(), "50%");
    EXPECT_EQ (panel.getVolumeEncoder().getValueLabel().getText(), "0.50");
    // Each half is 180 wide, so the second knob sits at 180 + 32 = 212. The centres, 32 + 57.5 =
    // 89.5 and 269.5, fall within half a pixel of the middles at 90 and 270.
    EXPECT_EQ (panel.getDryWetEncoder().getBounds(), juce::Rectangle<int> (32, 27, 115, 115));
    EXPECT_EQ (panel.getVolumeEncoder().getBounds(), juce::Rectangle<int> (212, 27, 115, 115));

    // Encoders of no voice report under the main controls.
    HitRecorder recorder;
    auto& dryWet = panel.getDryWetEncoder().getSlider();
    dryWet.mouseDoubleClick (mouseAt (dryWet, {10.0f, 100.0f}, 2));
    const std::vector<Hit> expected{{"Slider value changed", "Main controls", "MasterDryWet"}};
    EXPECT_EQ (recorder.hits, expected);

    const auto image = paintToImage (panel);
    EXPECT_EQ (image.getPixelAt (359, 80), juce::Colours::black);
    // Each knob's value part at 0.5 covers its left side.
    EXPECT_TRUE (isYellow (image.getPixelAt (32 + 25, 27 + 57)));
    // The same spot as (25, 57) in a single encoder, moved by this knob's origin.
    EXPECT_TRUE (isYellow (image.getPixelAt (212 + 25, 27 + 57)));
}
