/*
 * Checks the overlay shown while a library loads: its layout, its painted arc, the timer that
 * turns the arc and its reactions to message 8008. A true payload shows the overlay and hides the
 * oscilloscope view behind it by a toggleOsc message; a false one hides it, stops the timer and
 * reports libraryLoaded. Most tests call the timer's callback or send messages directly, so their
 * results do not depend on real time; one pumps the message loop to see the real timer at work.
 * The last test reaches the overlay through a click in a library list.
 */
#include "DefaultWindowsTestSupport.h"

#include <HeldDiskLooks.h>

#include <Source/Default Windows/XciSonaplexProLibraryLoadingDialog.h>
#include <Source/LibraryBrowser/LibraryList.h>

#include <gtest/gtest.h>

#include <functional>

namespace default_windows::test
{
namespace
{
    const juce::Colour backdrop (0xe6181d24);
    const juce::Colour boxTopLine (0xff404a57);
    const juce::Colour arcColour (0xff9caab9);

    // The rig's windows exist as soon as it is constructed, so the dialog can be looked up without
    // building them again; no library folders are needed for it.
    struct LoadingRig
    {
        LoadingRig() { dialog = rig.find<XciSonaplexProLibraryLoadingDialog>(); }

        WindowsRig rig;
        XciSonaplexProLibraryLoadingDialog* dialog = nullptr;
    };

    /** The pixel on the arc's circle at the clock angle (radians clockwise from 12 o'clock). */
    juce::Point<int> onCircle (juce::Point<float> centre, float radius, float angle)
    {
        // Pixel n covers n to n + 1 with its middle at n + 0.5, hence the half taken off before
        // rounding. For centre (243, 197), radius 18 and angle 0.1 pi this gives 243 + 5.56 - 0.5
        // = 248 and 197 - 17.12 - 0.5 = 179.
        return {juce::roundToInt (centre.x + radius * std::sin (angle) - 0.5f), juce::roundToInt (centre.y - radius * std::cos (angle) - 0.5f)};
    }
} // namespace

TEST (LibraryLoadingDialogTest, LaysOutItsBoxCaptionAndArcFromTheWindowSize)
{
    LoadingRig r;
    auto& dialog = *r.dialog;
    ASSERT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 100, 720, 525));

    // The panel is half the window's width and starts at a quarter of it: 180 and 360 of 720, 270
    // and 540 of 1080. The spinner grows with the width about a centre that moves with it, from
    // 223 + 20 = 243 to 334 + 30.5 = 364.5, which is 243 x 1.5. The heights of panel and label
    // stay, as the window's height does.
    const struct
    {
        int width;
        juce::Rectangle<int> panel, label, spinner;
    } cases[] = {
        {720, {180, 157, 360, 80}, {280, 187, 217, 20}, {223, 177, 40, 40}},
        {1080, {270, 157, 540, 80}, {421, 187, 325, 20}, {334, 167, 61, 61}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // The same dialog is resized for the second row, so its layout has to be worked out again
        // on a resize and not just once.
        dialog.setSize (c.width, 525);
        EXPECT_EQ (dialog.getPanelBounds(), c.panel);
        EXPECT_EQ (dialog.getLabelBounds(), c.label);
        EXPECT_EQ (dialog.getSpinnerBounds(), c.spinner);
    }
}

TEST (LibraryLoadingDialogTest, PaintsTheBackdropBoxAndAnArcWithItsGapLeftOfTheTop)
{
    LoadingRig r;
    auto& dialog = *r.dialog;
    // The middle of the spinner's bounds at a width of 720: 223 + 40 / 2 and 177 + 40 / 2.
    const juce::Point<float> centre (243.0f, 197.0f);

    const auto image = paintToImage (dialog);
    EXPECT_TRUE (isNear (image.getPixelAt (5, 5), backdrop)) << toText (image.getPixelAt (5, 5));
    EXPECT_TRUE (isNear (image.getPixelAt (400, 158), boxTopLine)) << toText (image.getPixelAt (400, 158));

    // On the circle of radius 18: lit from 12 o'clock clockwise through 288 degrees, dark in the gap.
    const float pi = juce::MathConstants<float>::pi;
    for (const auto angle : {0.1f * pi, 0.5f * pi, pi, 1.5f * pi})
        EXPECT_TRUE (isNear (image.getPixelAt (onCircle (centre, 18.0f, angle).x, onCircle (centre, 18.0f, angle).y), arcColour, 40)) << angle;
    // 288 degrees are 1.6 pi, so the gap runs from 1.6 pi to 2 pi and these three angles fall
    // inside it.
    for (const auto angle : {1.7f * pi, 1.8f * pi, 1.9f * pi})
        EXPECT_LT (image.getPixelAt (onCircle (centre, 18.0f, angle).x, onCircle (centre, 18.0f, angle).y).getBrightness(), 0.3f) << angle;

    // A quarter turn of ticks later the gap lies right of the top.
    for (int i = 0; i < 125; ++i)
        dialog.timerCallback();
    // 500 ticks make a turn, so 125 add 0.5 pi. The gap moves from 1.6 to 2 pi on to 0.1 to 0.5
    // pi: 1.8 pi is lit now, and 0.3 pi is the middle of the gap.
    const auto turned = paintToImage (dialog);
    EXPECT_TRUE (isNear (turned.getPixelAt (onCircle (centre, 18.0f, 1.8f * pi).x, onCircle (centre, 18.0f, 1.8f * pi).y), arcColour, 40));
    EXPECT_LT (turned.getPixelAt (onCircle (centre, 18.0f, 0.3f * pi).x, onCircle (centre, 18.0f, 0.3f * pi).y).getBrightness(), 0.3f);
}

TEST (LibraryLoadingDialogTest, TheArcTurnsAStepPerTickAndKeepsGrowingPastATurn)
{
    LoadingRig r;
    auto& dialog = *r.dialog;
    // The timer runs from the dialog's creation, before a message has shown it.
    EXPECT_TRUE (dialog.isTimerRunning());
    EXPECT_EQ (dialog.getTimerInterval(), 5);

    const auto start = dialog.getSpinnerAngle();
    for (int i = 0; i < 500; ++i)
        dialog.timerCallback();
    // One step is a 500th of a turn. Calling the callback by hand makes the count exact, as the
    // message loop does not run in between to deliver ticks of its own.
    EXPECT_NEAR (dialog.getSpinnerAngle() - start, juce::MathConstants<float>::twoPi, 1.0e-4f);

    for (int i = 0; i < 250; ++i)
        dialog.timerCallback();
    // 750 ticks are one and a half turns, 3 pi. An angle wrapped at a full turn would give pi
    // here.
    EXPECT_NEAR (dialog.getSpinnerAngle() - start, 3.0f * juce::MathConstants<float>::pi, 1.0e-4f);
}

TEST (LibraryLoadingDialogTest, MessageSequences)
{
    const struct
    {
        const char* what;
        std::function<void (WindowsRig&)> act;
        juce::StringArray expected;
        // Checked apart, because a hidden overlay must also have stopped its timer. A new dialog
        // ticks already, so "false while hidden" shows that the message itself stops it.
        bool visible, ticking;
    } cases[] = {
        {"true twice", [] (WindowsRig& rig)
         {
             rig.send (8008, true);
             rig.send (8008, true);
         },
         texts ({"8008: true", "toggleOsc: ShowLoadingWindow", "8008: true", "toggleOsc: ShowLoadingWindow"}),
         true,
         true},
        {"true, then false", [] (WindowsRig& rig)
         {
             rig.send (8008, true);
             rig.send (8008, false);
         },
         texts ({"8008: true", "toggleOsc: ShowLoadingWindow", "8008: false", "libraryLoaded: true"}),
         false,
         false},
        {"false while hidden", [] (WindowsRig& rig)
         { rig.send (8008, false); },
         texts ({"8008: false", "libraryLoaded: true"}),
         false,
         false},
        {"payload 1", [] (WindowsRig& rig)
         { rig.send (8008, 1); },
         texts ({"8008: 1", "toggleOsc: ShowLoadingWindow"}),
         true,
         true},
        {"payload 0 after 1", [] (WindowsRig& rig)
         {
             rig.send (8008, 1);
             rig.send (8008, 0);
         },
         texts ({"8008: 1", "toggleOsc: ShowLoadingWindow", "8008: 0", "libraryLoaded: true"}),
         false,
         false},
        {"no payload after true", [] (WindowsRig& rig)
         {
             rig.send (8008, true);
             // A void payload counts as false and ends the loading state.
             rig.send (8008, juce::var());
         },
         texts ({"8008: true", "toggleOsc: ShowLoadingWindow", "8008: void", "libraryLoaded: true"}),
         false,
         false},
        // Payloads that are no flag change nothing: the window stays shown, the arc turning.
        {"wrong-typed payloads while shown", [] (WindowsRig& rig)
         {
             rig.send (8008, true);
             // The text "false" is recorded just like the flag, as "8008: false". That it was
             // ignored shows in the absence of a libraryLoaded message after it.
             rig.send (8008, "false");
             rig.send (8008, juce::Array<juce::var>{false});
         },
         texts ({"8008: true", "toggleOsc: ShowLoadingWindow", "8008: false", "8008: [false]"}),
         true,
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LoadingRig r;
        c.act (r.rig);
        EXPECT_EQ (r.rig.messages, c.expected) << r.rig.messages.joinIntoString ("\n");
        EXPECT_EQ (r.dialog->isVisible(), c.visible);
        EXPECT_EQ (r.dialog->isTimerRunning(), c.ticking);
    }
}

TEST (LibraryLoadingDialogTest, StaysUntilLoadingEndsWithoutATimeOut)
{
    LoadingRig r;
    r.rig.send (8008, true);
    const auto angle = r.dialog->getSpinnerAngle();

    // Here the real timer has to move the angle, so the loop is pumped until it has grown.
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return r.dialog->getSpinnerAngle() > angle; },
                                            sonaplex::test::waitLimitMs));
    EXPECT_TRUE (r.dialog->isVisible());
}
TEST (LibraryLoadingDialogTest, ChoosingAnotherLibrarysTileOpensTheOverlay)
{
    LoadingRig r;
    // The folders are made after the windows but before the list, which is what reads them.
    WindowsRig::makeLibraries ({"Low Tide", "Rust Choir"});
    LibraryList list (r.rig.config, 0);
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    // Two libraries and the extra last tile.
    ASSERT_EQ (list.getNumTiles(), 3);

    WindowsRig::click (*list.getTile (1));
    EXPECT_TRUE (r.dialog->isVisible());
    EXPECT_EQ (r.rig.messages, texts ({"8008: true", "toggleOsc: ShowLoadingWindow"}));

    // The library the voice has already: no new load, no overlay.
    r.rig.send (8008, false);
    // Drops the record of the first click and of the hiding, so that the check below sees the
    // second click alone.
    r.rig.messages.clear();
    WindowsRig::click (*list.getTile (1));
    EXPECT_FALSE (r.dialog->isVisible());
    EXPECT_TRUE (r.rig.messages.isEmpty()) << r.rig.messages.joinIntoString ("\n");
}
} // namespace default_windows::test
