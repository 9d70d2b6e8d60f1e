/*
 * Tests the view that holds the XY pad and, for each of four voices, a library button and a mute
 * toggle. PadView lays it out at 360 x 366 on a PluginStore; the tests then feed it mouse events,
 * clicks or store writes and read back bounds, toggle states, pixels, host values, recorded hits
 * and listener calls. Parameters 10 and 11 are the pad's x and y, and a voice's mute is 12 plus
 * the voice. Stored y grows upwards while pixels grow downwards, so y = 1 is the pad's top edge.
 */
#include "PanelsTestSupport.h"

#include <Source/Panels/XYPadControlsView.h>

#include <gtest/gtest.h>

using namespace sonaplex::test;

namespace
{
struct PadView
{
    PadView()
    {
        view.configure();
        view.setBounds (0, 0, 360, 366);
    }

    // Must stay above view, whose initialiser uses store.config; this order also destroys the view
    // before the store.
    PluginStore store;
    XYPadControlsView view{store.config};
};

// Keeps one entry per call in order of arrival, so a test can tell a repeated or doubled
// notification from a single one.
struct RecordingListener : XYPadControlsView::Listener
{
    void voiceButtonClicked (XYPadControlsView* source, int voice) override
    {
        EXPECT_NE (source, nullptr);
        voices.push_back (voice);
    }

    std::vector<int> voices;
};

// The pixel at the centre of a drawn handle, in the view's coordinates.
juce::Point<int> handleCentre (XYPadControlsView& view)
{
    const auto& pad = view.getPad();
    const auto display = pad.getDisplayPosition();
    // Dividing as float keeps the half pixel when the handle's size is odd.
    const auto half = XYPad::handleSize / 2.0f;
    const auto w = (float) pad.getWidth(), h = (float) pad.getHeight();
    // The centre stays half a handle away from each edge, which needs a pad at least as large as
    // the handle, since jlimit expects its lower limit not to exceed its upper one.
    const auto x = juce::jlimit (half, w - half, w * display.x);
    const auto y = juce::jlimit (half, h - half, (1.0f - display.y) * h);
    return pad.getPosition() + juce::Point<float> (x, y).toInt();
}
} // namespace

TEST (XYPadControlsViewTest, LaysOutPadAndButtonRowsInTheEditorsArea)
{
    PadView v;
    // The pad spans y 39 to 337. Voices 0 and 1 have their row above it (14 + 22 = 36) and voices
    // 2 and 3 below it (from 341), and each button starts 2 pixels after its mute: 31 + 22 + 2 =
    // 55.
    EXPECT_EQ (v.view.getPad().getBounds(), juce::Rectangle<int> (31, 39, 298, 298));

    const struct
    {
        int voice;
        juce::Rectangle<int> mute, button;
    } rows[] = {{0, {31, 14, 22, 22}, {55, 14, 116, 22}},
                {1, {192, 14, 22, 22}, {216, 14, 116, 22}},
                {2, {31, 341, 22, 22}, {55, 341, 116, 22}},
                {3, {192, 341, 22, 22}, {216, 341, 116, 22}}};

    for (const auto& row : rows)
    {
        EXPECT_EQ (v.view.getMuteButton (row.voice).getBounds(), row.mute) << row.voice;
        EXPECT_EQ (v.view.getVoiceButton (row.voice).getBounds(), row.button) << row.voice;
    }
}

TEST (XYPadControlsViewTest, SnapshotShowsTheStoredHandleInsideThePad)
{
    PadView v;
    // The definition's defaults: 0.5 and 0.5 put the yellow handle in the pad's middle.
    auto image = paintToImage (v.view);
    // The middle of the pad in view coordinates: 31 + 149 = 180 and 39 + 149 = 188.
    EXPECT_TRUE (isYellow (image.getPixelAt (180, 188))) << image.getPixelAt (180, 188).toString();
    // A point inside the pad but away from the handle, so a pad painted yellow all over would not
    // pass.
    EXPECT_FALSE (isYellow (image.getPixelAt (100, 100)));

    // Values past the corners still draw the whole handle inside the pad.
    const struct
    {
        double x, y;
        // Low edges give 8 and high edges 298 - 9 = 289 within the pad, because half a handle is
        // between 8 and 9 pixels and toInt cuts the fraction off. The out-of-range pair 5, -3 must
        // land where 1, 0 does.
        juce::Point<int> centre;
    } corners[] = {{0.0, 1.0, {31 + 8, 39 + 8}}, {1.0, 0.0, {329 - 9, 337 - 9}}, {5.0, -3.0, {329 - 9, 337 - 9}}};

    for (const auto& corner : corners)
    {
        v.store.storeParameter (10, corner.x);
        v.store.storeParameter (11, corner.y);
        image = paintToImage (v.view);
        EXPECT_TRUE (isYellow (image.getPixelAt (corner.centre.x, corner.centre.y))) << corner.x << "," << corner.y;
        // Ties handleCentre to the pixels just checked, so the drag test can use it without
        // painting.
        EXPECT_EQ (handleCentre (v.view), corner.centre) << corner.x << "," << corner.y;
    }
}

TEST (XYPadControlsViewTest, DragMovesHostParametersTenAndElevenAndReleaseReportsSixDecimals)
{
    PadView v;
    HitRecorder recorder;
    auto& pad = v.view.getPad();

    const struct
    {
        // In the pad's own coordinates, where x is mouse / 298 and y is 1 - mouse / 298, both
        // limited to 0..1. For the third row 149 / 298 = 0.5 and 1 - 74.5 / 298 = 0.75.
        juce::Point<float> mouse;
        float x, y;
    } drags[] = {{{-40.0f, -40.0f}, 0.0f, 1.0f},
                 {{500.0f, 500.0f}, 1.0f, 0.0f},
                 {{149.0f, 74.5f}, 0.5f, 0.75f},
                 {{0.0f, 298.0f}, 0.0f, 0.0f}};

    pad.mouseDown (mouseAt (pad, drags[0].mouse));
    for (const auto& drag : drags)
    {
        pad.mouseDrag (mouseAt (pad, drag.mouse));
        EXPECT_FLOAT_EQ (v.store.hostValue (10), drag.x) << drag.mouse.toString();
        EXPECT_FLOAT_EQ (v.store.hostValue (11), drag.y) << drag.mouse.toString();
        // The handle follows the store and stays inside.
        EXPECT_FLOAT_EQ (pad.getDisplayPosition().x, drag.x);
        const auto centre = handleCentre (v.view);
        // Reducing by 8 leaves x 39 up to but not including 321, so the extreme centres 39 and 320
        // both just fit.
        EXPECT_TRUE (v.view.getPad().getBounds().reduced (8).contains (centre)) << centre.toString();
    }

    pad.mouseDown (mouseAt (pad, {298.0f, 0.0f}));
    // Moving the pad reports nothing until the button is released; then x and y are reported once
    // each, x first, with the final position only.
    EXPECT_TRUE (recorder.hits.empty());
    pad.mouseUp (mouseAt (pad, {298.0f, 0.0f}));

    const std::vector<Hit> expected{{"x position moved", "Main controls", "1.000000"}, {"y position moved", "Main controls", "1.000000"}};
    EXPECT_EQ (recorder.hits, expected);
}

TEST (XYPadControlsViewTest, VoiceButtonNotifiesListenersAndKeepsOneVoiceSelected)
{
    PadView v;
    HitRecorder recorder;
    RecordingListener first, second;
    v.view.addListener (&first);
    // Added a second time on purpose: the single entry expected in first.voices shows that a
    // listener is called once per click however often it was added. The null that follows must not
    // disturb the others.
    v.view.addListener (&first);
    v.view.addListener (nullptr);
    v.view.addListener (&second);
    // The button's text is what the hit reports as the library's name.
    v.view.setVoiceButtonText (2, "Glass Bells");

    v.view.getVoiceButton (2).triggerClick();
    settle();
    EXPECT_EQ (first.voices, std::vector<int> ({2}));
    EXPECT_EQ (second.voices, std::vector<int> ({2}));
    EXPECT_EQ (v.view.getSelectedVoice(), 2);

    // Clicking it again leaves it on and still tells the listeners.
    v.view.getVoiceButton (2).triggerClick();
    settle();
    EXPECT_TRUE (v.view.getVoiceButton (2).getToggleState());
    EXPECT_EQ (first.voices.size(), 2u);

    for (int voice = 0; voice < 4; ++voice)
        EXPECT_EQ (v.view.getVoiceButton (voice).getToggleState(), voice == 2) << voice;

    // An ASSERT, because indexing an empty list on the next line would be undefined.
    ASSERT_EQ (recorder.hits.size(), 2u);
    EXPECT_EQ (recorder.hits[0], (Hit{"Loaded Library", "Voice 2", "Glass Bells"}));
}

TEST (XYPadControlsViewTest, MuteTogglesWriteTheirAttributeAndFollowTheStore)
{
    PadView v;
    HitRecorder recorder;

    v.view.getMuteButton (3).triggerClick();
    settle();
    // 15 is 12 + 3, the mute of voice 3.
    EXPECT_TRUE ((bool) v.store.storedParameter (15));
    EXPECT_FLOAT_EQ (v.store.hostValue (15), 1.0f);
    ASSERT_EQ (recorder.hits.size(), 1u);
    EXPECT_EQ (recorder.hits[0], (Hit{"Clicked Button", "Voice 3", "Mute On"}));

    // Store values: numbers and numeric text set the toggle; other text, NaN and infinity leave it.
    const struct
    {
        // The rows build on each other, so their order matters: "abc" and NaN are expected on
        // because the toggle was on before them, and infinity is expected off because the 0 before
        // it switched it off.
        juce::var stored;
        bool expected;
    } cases[] = {{juce::var ("1"), true},
                 {juce::var (0.0), false},
                 {juce::var ("1"), true},
                 {juce::var ("abc"), true},
                 {juce::var ("-6 dB"), true},
                 {juce::var (std::numeric_limits<double>::quiet_NaN()), true},
                 {juce::var (0), false},
                 {juce::var (std::numeric_limits<double>::infinity()), false},
                 {juce::var (1.0e300), true}};

    auto& muteOne = v.view.getMuteButton (1);
    // Attached just before the loop, so it counts from the first case on. A toggle that wrote its
    // new state back would push the count above the nine cases.
    WriteCounter writes (v.store.parameterNode (13));

    for (const auto& c : cases)
    {
        v.store.storeParameter (13, c.stored);
        EXPECT_EQ (muteOne.getToggleState(), c.expected) << c.stored.toString();
    }

    // Only the test's own writes reached the node: nothing was written back.
    EXPECT_EQ (writes.writes, (int) std::size (cases));
}

TEST (XYPadControlsViewTest, MissingLibraryImageShowsWhateverTheToggleState)
{
    PadView v;
    auto& laf = v.view.getVoiceButtonLookAndFeel (1);
    // Voice button 1 starts at (216, 14) and is 22 high, so this is 3 pixels in from its left edge
    // at half height.
    const juce::Point<int> face (216 + 3, 14 + 11);

    // Repaints the whole view on each call, so it shows the selection and the missing flag as they
    // are at that moment.
    const auto faceColour = [&v, face]
    { return paintToImage (v.view).getPixelAt (face.x, face.y); };

    const auto off = faceColour();
    v.view.setSelectedVoice (1);
    const auto on = faceColour();
    EXPECT_NE (on, off);

    laf.libraryMissing = true;
    const auto missingOn = faceColour();
    // Selecting voice 0 turns button 1 off, since only one voice stays selected.
    v.view.setSelectedVoice (0);
    const auto missingOff = faceColour();
    EXPECT_EQ (missingOn, missingOff);
    EXPECT_NE (missingOn, on);
    EXPECT_NE (missingOn, off);
    // The missing face must look clearly red. Adding 20 promotes the 8-bit channel to int, so the
    // sum cannot wrap.
    EXPECT_GT (missingOn.getRed(), missingOn.getGreen() + 20) << missingOn.toString();
}

TEST (XYPadControlsViewTest, HoverDrawsOverlaysOnVoiceAndMuteButtons)
{
    PadView v;
    // Calls the look-and-feel directly with the hover and pressed flags, so no mouse has to be
    // simulated. Each call draws into a new cleared image, which keeps one state's pixels out of
    // the next.
    const auto draw = [] (juce::LookAndFeel& laf, juce::ToggleButton& button, bool hover, bool down)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        laf.drawToggleButton (g, button, hover, down);
        return image.getPixelAt (3, button.getHeight() / 2);
    };

    // The voice button's hover overlay lies over the missing face too.
    auto& voiceButton = v.view.getVoiceButton (0);
    auto& voiceLaf = v.view.getVoiceButtonLookAndFeel (0);
    voiceLaf.libraryMissing = true;
    const auto missing = draw (voiceLaf, voiceButton, false, false);
    const auto hovered = draw (voiceLaf, voiceButton, true, false);
    EXPECT_NE (missing, hovered);
    EXPECT_GT (hovered.getBrightness(), missing.getBrightness());

    // The mute toggle is highlighted while hovered, not while pressed.
    auto& mute = v.view.getMuteButton (0);
    auto& muteLaf = mute.getLookAndFeel();
    const auto plain = draw (muteLaf, mute, false, false);
    EXPECT_GT (draw (muteLaf, mute, true, false).getBrightness(), plain.getBrightness());
    // Pressed wins over hover: the pixel must equal the plain one exactly, not just be darker than
    // the highlight.
    EXPECT_EQ (draw (muteLaf, mute, true, true), plain);
}
