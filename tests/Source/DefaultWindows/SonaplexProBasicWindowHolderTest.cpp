/*
 * Checks the shared dialog frame in isolation: where it puts its box, content and close button,
 * what it paints there, and how showing, hiding and closing behave. Each test builds a rig first
 * and the frame after it, so the frame is destroyed before the rig whose configuration and root
 * component it was given. Layout tests compare exact rectangles, and the paint test then samples
 * pixels at positions taken from those rectangles. The closing tests write listener calls and
 * routed messages into a single log, so that their order can be compared as well as their number.
 * The last test draws the two button looks into images without a frame.
 */
#include "DefaultWindowsTestSupport.h"

#include <Source/Default Windows/CloseButtonLAF.h>
#include <Source/Default Windows/DefaultWindowsConfirmationButtonsLAF.h>
#include <Source/Default Windows/SonaplexProBasicWindowHolder.h>
#include <Source/Default Windows/XciMissingDatabaseWindow.h>

#include <gtest/gtest.h>

namespace default_windows::test
{
namespace
{
    const juce::Colour backdrop (0xe6181d24);
    const juce::Colour boxTopLine (0xff404a57);
    const juce::Colour buttonFace (0xff424c57);

    // Several listeners share one log, which they hold by reference, so the log must be declared
    // before them. The name in each entry shows who was told and in which order.
    struct RecordingListener : SonaplexProBasicWindowHolder::Listener
    {
        RecordingListener (juce::StringArray& logToUse, juce::String nameToUse)
            : log (logToUse)
            , name (std::move (nameToUse))
        {
        }

        void windowHidden() override { log.add ("hidden " + name); }

        juce::StringArray& log;
        juce::String name;
    };

    /** A frame of the size with a plain content and a preferred size, laid out. */
    struct FrameOnItsOwn
    {
        // The order matters to the tests: the rectangles are read straight after construction, so
        // the frame must have laid itself out by the end of the last call, with no message loop
        // run.
        FrameOnItsOwn (WindowsRig& rig, int width, int height, int preferredWidth, int preferredHeight)
            : frame (rig.config)
        {
            frame.setSize (width, height);
            frame.setContent (&content);
            frame.setPreferredSize (preferredWidth, preferredHeight);
        }

        SonaplexProBasicWindowHolder frame;
        juce::Component content;
    };
} // namespace

TEST (SonaplexProBasicWindowHolderTest, TheBoxShrinksTowardsThePreferredSizeAndStaysCentred)
{
    WindowsRig rig;

    // The expected boxes follow one sum. A 720 x 625 frame leaves a 690 x 565 content area, which
    // exceeds 400 x 200 by 290 and 365. Half of each, rounded down, plus 4 comes off every side:
    // 149 and 186. That gives x = 15 + 149 = 164, y = 15 + 186 = 201 and a content of 392 x 193.
    // The box is 30 pixels taller than the content, all of it above.
    const struct
    {
        int width, height, preferredWidth, preferredHeight;
        juce::Rectangle<int> window, content, close;
    } cases[] = {
        {720, 625, 400, 200, {164, 201, 392, 223}, {164, 231, 392, 193}, {520, 235, 22, 22}},
        // One odd shrink amount: the content comes out 7 pixels short of the preference, else 8.
        {720, 525, 400, 400, {164, 51, 392, 423}, {164, 81, 392, 393}, {520, 85, 22, 22}},
        {721, 625, 400, 200, {164, 201, 393, 223}, {164, 231, 393, 193}, {521, 235, 22, 22}},
        // No preference (0 or less in either dimension) and a preference too large: the inset only.
        {720, 625, 0, 200, {15, 15, 690, 595}, {15, 45, 690, 565}, {669, 49, 22, 22}},
        {720, 625, -1, -1, {15, 15, 690, 595}, {15, 45, 690, 565}, {669, 49, 22, 22}},
        {720, 625, 2000, 2000, {15, 15, 690, 595}, {15, 45, 690, 565}, {669, 49, 22, 22}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " preferring " + juce::String (c.preferredWidth) + " x " + juce::String (c.preferredHeight));
        FrameOnItsOwn f (rig, c.width, c.height, c.preferredWidth, c.preferredHeight);
        EXPECT_EQ (f.frame.getWindowBounds(), c.window);
        EXPECT_EQ (f.frame.getContentBounds(), c.content);
        EXPECT_EQ (f.content.getBounds(), c.content);
        // The close button keeps its place relative to the box: 36 pixels in from the right edge
        // and 34 down from the top. In the first case that is 164 + 392 - 36 = 520 and 201 + 34 =
        // 235. The label covers the same rectangle.
        EXPECT_EQ (f.frame.getCloseButton().getBounds(), c.close);
        EXPECT_EQ (f.frame.getCloseLabel().getBounds(), c.close);
    }
}

TEST (SonaplexProBasicWindowHolderTest, WithoutContentNothingIsLaidOut)
{
    WindowsRig rig;
    SonaplexProBasicWindowHolder frame (rig.config);
    frame.setSize (720, 625);
    // Size and preference are both given, as in the layout test, so the missing content alone
    // accounts for the empty rectangles.
    frame.setPreferredSize (400, 200);

    EXPECT_TRUE (frame.getWindowBounds().isEmpty());
    EXPECT_TRUE (frame.getCloseButton().getBounds().isEmpty());
}

TEST (SonaplexProBasicWindowHolderTest, PaintsTheBackdropShadowBoxAndCloseButtonWhereTheLayoutPutsThem)
{
    WindowsRig rig;
    auto* window = rig.find<XciMissingDatabaseWindow>();
    ASSERT_NE (window, nullptr);
    auto& frame = window->getFrame();
    ASSERT_EQ (frame.getBounds(), juce::Rectangle<int> (0, 0, 720, 625));
    // The sample points below are fixed numbers that hold for this box alone, from x 164 to 556
    // and y 201 to 424. A moved box therefore ends the test here, not in misleading colour
    // failures.
    ASSERT_EQ (frame.getWindowBounds(), juce::Rectangle<int> (164, 201, 392, 223));

    const auto image = paintToImage (frame);

    expectPixels (image, {
                             {"backdrop", 5, 5, backdrop},
                             {"backdrop beside the box", 100, 300, backdrop},
                             {"box's top line", 300, 202, boxTopLine},
                             {"close button face", 524, 245, buttonFace},
                         });

    // The box is opaque and darkens downwards; the shadow falls right and below it, not left.
    const auto upper = image.getPixelAt (300, 240);
    const auto lower = image.getPixelAt (300, 420);
    EXPECT_EQ (upper.getAlpha(), 255);
    EXPECT_GT (upper.getBrightness(), lower.getBrightness());
    // x 558 lies 2 pixels beyond the right edge at 556. The shadow adds to the translucent
    // backdrop there, so the alpha must exceed that of the plain backdrop. x 160 is 4 pixels left
    // of the box and must show no such change.
    EXPECT_GT (image.getPixelAt (558, 300).getAlpha(), image.getPixelAt (5, 5).getAlpha());
    EXPECT_TRUE (isNear (image.getPixelAt (160, 300), backdrop));
}

TEST (SonaplexProBasicWindowHolderTest, TheCloseButtonHidesTellsTheListenersThenAsksForTheOscilloscopeOnce)
{
    WindowsRig rig;
    FrameOnItsOwn f (rig, 720, 525, 400, 200);
    rig.root.addChildComponent (f.frame);

    juce::StringArray log;
    RecordingListener first (log, "first"), second (log, "second");
    f.frame.addListener (&first);
    f.frame.addListener (&second);
    // Adding the same listener again must not earn it a second call: the log below holds one entry
    // for it. The log also fixes the order, the listener added last being told first.
    f.frame.addListener (&first);

    f.frame.setVisible (true);
    EXPECT_TRUE (f.frame.isVisible());
    EXPECT_TRUE (rig.messages.isEmpty());

    // The router delivers synchronously, so the listeners' entries come before the message's.
    rig.onMessage = [&log] (const juce::String& entry)
    { log.add (entry); };
    WindowsRig::click (f.frame.getCloseButton());

    EXPECT_FALSE (f.frame.isVisible());
    EXPECT_EQ (log, texts ({"hidden second", "hidden first", "toggleOsc: showOscilloscope"}));
    EXPECT_EQ (rig.messages, texts ({"toggleOsc: showOscilloscope"}));
}

TEST (SonaplexProBasicWindowHolderTest, HidingOtherwiseSendsNothingButStillTellsTheListeners)
{
    WindowsRig rig;
    FrameOnItsOwn f (rig, 720, 525, 400, 200);

    juce::StringArray log;
    RecordingListener listener (log, "listener");
    f.frame.addListener (&listener);

    // Not on screen: hidden at once, without an animation.
    f.frame.setVisible (false);
    // The frame is already hidden, yet each call tells the listener again, so a listener must cope
    // with repeated calls.
    f.frame.setVisible (false);
    EXPECT_EQ (log, texts ({"hidden listener", "hidden listener"}));

    f.frame.removeListener (&listener);
    f.frame.setVisible (false);
    EXPECT_EQ (log.size(), 2);
    EXPECT_TRUE (rig.messages.isEmpty());
}

TEST (SonaplexProBasicWindowHolderTest, ShowingFadesInOnceAndAShownFrameOnlyComesToTheFront)
{
    WindowsRig rig;
    FrameOnItsOwn f (rig, 720, 525, 400, 200);
    juce::Component sibling;
    rig.root.addChildComponent (f.frame);
    rig.root.addAndMakeVisible (sibling);

    f.frame.setVisible (true);
    EXPECT_TRUE (f.frame.isVisible());
    EXPECT_LT (f.frame.getAlpha(), 1.0f);
    // The last child is the topmost one in JUCE. The sibling was added after the frame, so showing
    // must have raised the frame above it.
    EXPECT_EQ (rig.root.getIndexOfChildComponent (&f.frame), rig.root.getNumChildComponents() - 1);

    sonaplex::test::pumpUntil ([&f]
                               { return f.frame.getAlpha() == 1.0f; },
                               sonaplex::test::waitLimitMs);
    ASSERT_EQ (f.frame.getAlpha(), 1.0f);

    sibling.toFront (false);
    // Showing a visible frame must not restart the fade: the alpha is read at once, before an
    // animation could bring it back to 1. Only the stacking order changes.
    f.frame.setVisible (true);
    EXPECT_EQ (f.frame.getAlpha(), 1.0f);
    EXPECT_EQ (rig.root.getIndexOfChildComponent (&f.frame), rig.root.getNumChildComponents() - 1);
    rig.root.removeChildComponent (&sibling);
}

TEST (SonaplexProBasicWindowHolderTest, NeitherAKeyNorAClickOnTheBackdropClosesTheFrame)
{
    WindowsRig rig;
    FrameOnItsOwn f (rig, 720, 525, 400, 200);
    rig.root.addChildComponent (f.frame);
    // The frame has to be visible for the hit test below, since getComponentAt finds nothing in a
    // hidden component.
    f.frame.setVisible (true);

    for (const auto& key : {juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress ('x')})
        EXPECT_FALSE (f.frame.keyPressed (key));

    EXPECT_TRUE (f.frame.isVisible());

    // A click on the dimmed backdrop is the frame's, and does nothing.
    EXPECT_EQ (f.frame.getComponentAt (5, 5), &f.frame);
}

TEST (SonaplexProBasicWindowHolderTest, BothDialogButtonLooksDrawTheFaceAndASoftFilmUnderTheMouse)
{
    DefaultWindowsConfirmationButtonsLAF confirmation;
    CloseButtonLAF close;

    for (auto* look : std::initializer_list<DialogTextButtonLook*>{&confirmation, &close})
    {
        juce::TextButton button;
        button.setSize (72, 30);
        button.setLookAndFeel (look);

        const struct
        {
            bool mouseOver;
            // The film is white at alpha 0x99, or 60 %, laid over the face. The background colour
            // passed in is red and must not show in either state.
            juce::Colour expected;
        } states[] = {{false, buttonFace}, {true, buttonFace.overlaidWith (juce::Colour (0x99ffffff))}};

        for (const auto& s : states)
        {
            juce::Image image (juce::Image::ARGB, 72, 30, true);
            juce::Graphics g (image);
            // The pressed flag is the opposite of the hover flag, so the plain face is expected of
            // a pressed button and pressing alone must change nothing.
            look->drawButtonBackground (g, button, juce::Colours::red, s.mouseOver, !s.mouseOver);
            EXPECT_TRUE (isNear (image.getPixelAt (12, 15), s.expected, 3)) << toText (image.getPixelAt (12, 15));
            // The 5-unit margin of the face is left clear (the hover film is not).
            EXPECT_EQ (image.getPixelAt (2, 15).getAlpha(), s.mouseOver ? 0x99 : 0);
        }

        // An empty caption draws nothing; a caption draws soft white inside the middle 80 %.
        for (const auto& caption : {juce::String(), juce::String ("Yes")})
        {
            button.setButtonText (caption);
            juce::Image image (juce::Image::ARGB, 72, 30, true);
            juce::Graphics g (image);
            // For a 72 x 30 button the middle 80 % is 57.6 x 24, starting 7.2 across and 3 down,
            // hence the rectangle (7, 3, 57, 24) in the count below. Each pixel with any alpha
            // goes to one of the two counters.
            look->drawButtonText (g, button, false, false);

            int inked = 0, outside = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 72; ++x)
                    if (image.getPixelAt (x, y).getAlpha() > 0)
                        (juce::Rectangle<int> (7, 3, 57, 24).contains (x, y) ? inked : outside)++;

            EXPECT_EQ (inked > 0, caption.isNotEmpty());
            EXPECT_EQ (outside, 0);
        }

        EXPECT_EQ (look->getCaptionFont().getHeight(), 12.0f);
        EXPECT_EQ (look->getCaptionFont().getTypefaceStyle(), "Medium");
        button.setLookAndFeel (nullptr);
    }
}
} // namespace default_windows::test
