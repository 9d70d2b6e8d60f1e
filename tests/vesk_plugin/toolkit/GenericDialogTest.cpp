/*
 * Tests the dialog's layout, clicks, parenting and painting, and then two small helpers, the arrow
 * path and the component fades. The layout tests set a size and a message and read back the panel,
 * button row and button bounds. The click test needs a running message loop, as does the end of
 * the fade test. The remaining checks read the state straight after the call.
 */
#include "ToolkitTestSupport.h"

#include <vesk_plugin/toolkit/ArrowPath.h>
#include <vesk_plugin/toolkit/ComponentFades.h>
#include <vesk_plugin/toolkit/CustomButtonLAF.h>
#include <vesk_plugin/toolkit/GenericDialog.h>

#include <gtest/gtest.h>

namespace vesk::test
{
namespace
{
    // A bare editor of a known size, 800 by 600, for the dialog to find among a component's
    // parents.
    class TestEditor : public juce::AudioProcessorEditor
    {
    public:
        explicit TestEditor (juce::AudioProcessor& p)
            : juce::AudioProcessorEditor (p)
        {
            setSize (800, 600);
        }
    };

    juce::String textOfLength (int n)
    {
        return juce::String::repeatedString ("x", n);
    }
} // namespace

TEST (GenericDialogTest, TextLengthMovesThePanelCutsInStepsOfThirtyFourCharacters)
{
    // Both cuts shrink by 0.02 for each full 34 characters, counted by whole division: 33 gives no
    // step, 34 one, 68 two and 102 three. With three steps the top cut is 0.42 - 0.06 = 0.36 and
    // the bottom cut 0.38 - 0.06 = 0.32.
    const struct
    {
        int characters;
        double topCut, bottomCut;
    } cases[] = {
        {33, 0.42, 0.38},
        {34, 0.40, 0.36},
        {68, 0.38, 0.34},
        {102, 0.36, 0.32},
    };

    for (const auto& c : cases)
    {
        GenericDialog dialog;
        // A side of 1000 turns the cuts into whole pixels: at 34 characters the panel runs from y
        // 400 to 640.
        dialog.setSize (1000, 1000);
        dialog.setMessage (textOfLength (c.characters));

        const auto panel = dialog.getPanelBounds();
        EXPECT_EQ (panel.getY(), juce::roundToInt (1000 * c.topCut)) << c.characters;
        EXPECT_EQ (1000 - panel.getBottom(), juce::roundToInt (1000 * c.bottomCut)) << c.characters;
        // The sides do not depend on the text: 70 pixels stay free on the left and on the right in
        // each case.
        EXPECT_EQ (panel.getX(), 70);
        EXPECT_EQ (panel.getRight(), 930);
    }
}

TEST (GenericDialogTest, ALongTextNeverPushesThePanelOrItsButtonsPastTheDialog)
{
    GenericDialog dialog;
    dialog.addButton ("OK");
    dialog.setSize (600, 400);
    // 1000 characters make 29 steps, or 0.58, which would take the top cut to -0.16 and the bottom
    // cut to -0.20. Both have to stop at zero, so the panel covers exactly the dialog's height.
    dialog.setMessage (textOfLength (1000));

    EXPECT_EQ (dialog.getPanelBounds().getY(), 0);
    EXPECT_EQ (dialog.getPanelBounds().getBottom(), 400);

    const auto row = dialog.getButtonRow().getBounds();
    // A button's bounds are relative to the row, so the row's position is added to compare them
    // with the dialog's own area.
    const auto ok = dialog.getButton (0)->getBounds() + row.getPosition();
    EXPECT_TRUE (dialog.getLocalBounds().contains (ok)) << ok.toString();
}

TEST (GenericDialogTest, ThreeButtonsInANarrowDialogKeepTheirComputedPlaces)
{
    GenericDialog dialog;

    for (const auto* name : {"Yes", "No", "Cancel"})
        dialog.addButton (name);

    dialog.setSize (100, 300);
    dialog.setMessage ("Replace the file?");

    // The first place is (100 - 3 * 80) / 2 = -70, and each next button is 84 further on, its
    // width of 80 and a gap of 4. The buttons are neither shrunk nor moved to fit, so the outer
    // two reach beyond a row that is 100 wide.
    const int expectedX[] = {-70, 14, 98};

    for (int i = 0; i < 3; ++i)
    {
        const auto* button = dialog.getButton (i);
        EXPECT_EQ (button->getParentComponent(), &dialog.getButtonRow());
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (expectedX[i], 0, 80, 30));
        EXPECT_EQ (&button->getLookAndFeel(), dialog.getButtonLookAndFeel());
    }

    // The row spans the dialog's full width and its lower edge is the panel's, so it moves with
    // the panel when the text grows.
    EXPECT_EQ (dialog.getButtonRow().getBounds(), juce::Rectangle<int> (0, dialog.getPanelBounds().getBottom() - 50, 100, 50));
}

TEST (GenericDialogTest, AClickHidesTheDialogBeforeTheListenerAndCallbackHearTheIndex)
{
    // Notes the dialog's visibility at the moment of the call, as looking afterwards could not
    // tell which came first. The flag starts as true and the index as -1, so a listener that is
    // not called fails the test.
    struct Recorder : GenericDialog::Listener
    {
        GenericDialog* dialog = nullptr;
        int index = -1;
        bool visibleWhenCalled = true;

        void buttonPressed (int i) override
        {
            index = i;
            visibleWhenCalled = dialog->isVisible();
        }
    } recorder;

    GenericDialog dialog;
    recorder.dialog = &dialog;

    for (const auto* name : {"Yes", "No", "Cancel"})
        dialog.addButton (name);

    int callbackIndex = -1;
    bool visibleInCallback = true;
    dialog.setListener (&recorder);
    dialog.setButtonCallback ([&] (int i)
                              { callbackIndex = i, visibleInCallback = dialog.isVisible(); });
    dialog.setSize (400, 300);
    dialog.setMessage ("Replace the file?");
    ASSERT_TRUE (dialog.isVisible());

    // JUCE delivers a triggered click through the message queue, so nothing has been called yet
    // when this returns. The loop is pumped until the callback has run or the time limit is over.
    dialog.getButton (1)->triggerClick();
    sonaplex::test::pumpUntil ([&]
                               { return callbackIndex >= 0; },
                               sonaplex::test::waitLimitMs);

    EXPECT_EQ (recorder.index, 1);
    EXPECT_EQ (callbackIndex, 1);
    EXPECT_FALSE (recorder.visibleWhenCalled);
    EXPECT_FALSE (visibleInCallback);
    EXPECT_FALSE (dialog.isVisible());
}

TEST (GenericDialogTest, ShownOverAnEditorItFillsItLessTwentyPixelsAndFollowsItsSize)
{
    EngineLog log;
    ToolkitTestProcessor processor (log, {});
    TestEditor editor (processor);
    juce::Component inner, innermost;
    // Two levels of nesting, so that the search for the editor has to climb past a parent that is
    // not one.
    editor.addAndMakeVisible (inner);
    inner.addAndMakeVisible (innermost);

    GenericDialog dialog;
    GenericDialog::showOverEditor (&innermost, dialog);

    EXPECT_EQ (dialog.getParentComponent(), &editor);
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_TRUE (dialog.isAlwaysOnTop());
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (10, 10, 780, 580));

    // The dialog is not shown again: it has to notice the new size by itself and keep its margin
    // of 10 on each side, giving 480 by 380.
    editor.setSize (500, 400);
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (10, 10, 480, 380));
    editor.removeChildComponent (&dialog);
}

TEST (GenericDialogTest, ShownOverAComponentOutsideAnyEditorItStaysUnparentedAndHidden)
{
    juce::Component outer, inner;
    outer.addAndMakeVisible (inner);

    GenericDialog dialog;
    GenericDialog::showOverEditor (&inner, dialog);

    // With no editor among the parents the call leaves the dialog as it was, rather than attaching
    // it to the outermost component.
    EXPECT_EQ (dialog.getParentComponent(), nullptr);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE (dialog.fillsParent());
}

TEST (GenericDialogTest, PaintsTheDimmedBackdropAndThePanelArtwork)
{
    GenericDialog dialog;
    dialog.setSize (400, 300);
    dialog.setMessage ("");
    const auto image = paintToImage (dialog);

    const auto backdrop = juce::Colour (0xff272f39).withMultipliedBrightness (0.65f).withAlpha (0.9f);
    const auto corner = image.getPixelAt (2, 2);
    // The tolerances allow for rounding: an ARGB image stores colours multiplied by their alpha,
    // and reading them back does not always restore the exact value.
    EXPECT_NEAR (corner.getAlpha(), backdrop.getAlpha(), 1);
    EXPECT_NEAR (corner.getRed(), backdrop.getRed(), 2);
    EXPECT_NEAR (corner.getBlue(), backdrop.getBlue(), 2);

    // The panel: its top line, then the gradient darkening downwards.
    const auto panel = dialog.getPanelBounds();
    const auto topLine = image.getPixelAt (panel.getCentreX(), panel.getY());
    // A quarter of the height in from the top and from the bottom, clear of the panel's top line.
    const auto upper = image.getPixelAt (panel.getCentreX(), panel.getY() + panel.getHeight() / 4);
    const auto lower = image.getPixelAt (panel.getCentreX(), panel.getBottom() - panel.getHeight() / 4);
    EXPECT_GT (topLine.getBlue(), upper.getBlue()) << topLine.toString();
    EXPECT_GT (upper.getBrightness(), lower.getBrightness());
    EXPECT_NEAR (upper.getBlue(), 0x35, 12) << upper.toString();
    // The panel is opaque although the backdrop around it is not.
    EXPECT_EQ (upper.getAlpha(), 255);
}

TEST (ArrowPathTest, EachDirectionPointsItsTipAtTheRectangleEdge)
{
    const juce::Rectangle<float> r (10, 20, 40, 30);
    // Directions 0 to 3 point up, down, left and right, with y growing downwards. The rectangle
    // spans x 10 to 50 and y 20 to 50, so the upward tip is the middle of the top edge, at (30,
    // 20). The empty corner is one beside the tip, which the triangle leaves free.
    const struct
    {
        int direction;
        juce::Point<float> tip, baseCorner, emptyCorner;
    } cases[] = {
        {0, {30, 20}, {10, 50}, {10, 20}},
        {1, {30, 50}, {10, 20}, {10, 50}},
        {2, {10, 35}, {50, 20}, {10, 20}},
        {3, {50, 35}, {10, 20}, {50, 20}},
    };

    for (const auto& c : cases)
    {
        const auto path = makeArrowPath (c.direction, r);
        EXPECT_EQ (path.getBounds(), r) << c.direction;
        // Just inside the tip and the base corner: both belong to the triangle.
        const auto towardsCentre = [&] (juce::Point<float> p)
        { return p + (r.getCentre() - p) * 0.05f; };
        // Points on the outline itself could count as either side, so each is moved a twentieth of
        // the way to the centre (30, 35): the upward tip becomes (30, 20.75).
        EXPECT_TRUE (path.contains (towardsCentre (c.tip))) << c.direction;
        EXPECT_TRUE (path.contains (towardsCentre (c.baseCorner))) << c.direction;
        EXPECT_FALSE (path.contains (towardsCentre (c.emptyCorner))) << c.direction;
    }

    // A direction outside 0 to 3 gives an empty path, on either side of the range.
    EXPECT_TRUE (makeArrowPath (4, r).isEmpty());
    EXPECT_TRUE (makeArrowPath (-1, r).isEmpty());
}

TEST (ComponentFadesTest, FadeOutHidesAtOnceAndFadeInShowsAndRaises)
{
    juce::Component parent, first, second;
    parent.setSize (100, 100);
    parent.addAndMakeVisible (first);
    parent.addChildComponent (second);

    fadeOutComponent (&first);
    EXPECT_FALSE (first.isVisible());
    // A null component is accepted and ignored, here and by the fade-in below.
    fadeOutComponent (nullptr);

    fadeInComponent (&second, 50);
    EXPECT_TRUE (second.isVisible());
    EXPECT_EQ (parent.getIndexOfChildComponent (&second), parent.getNumChildComponents() - 1);
    // Visibility and order are checked right after the call, but the full alpha is waited for with
    // messages running.
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return second.getAlpha() == 1.0f; },
                                            sonaplex::test::waitLimitMs));
    fadeInComponent (nullptr, 50);
}
} // namespace vesk::test
