/*
 * Checks the small toolkit widgets by their geometry, their state and the pixels they paint. Most
 * tests size a widget, change its state, then either read its bounds and paths or render it to an
 * image and sample points chosen well inside a shape, where edge smoothing cannot blur the colour.
 * Clicks and flashing depend on the message loop, so those tests pump it with a time limit.
 */
#include "ControlsTestSupport.h"

#include <vesk_plugin/toolkit/LabelVK.h>
#include <vesk_plugin/toolkit/MultiSelectionControl.h>
#include <vesk_plugin/toolkit/PushButton.h>
#include <vesk_plugin/toolkit/SmallButtons.h>
#include <vesk_plugin/toolkit/StatusLamps.h>
#include <vesk_plugin/toolkit/UnreferencedControls.h>

#include <gtest/gtest.h>

namespace vesk::test
{
namespace
{
    /** The brightest pixel's row inside a column range: where text ink sits. */
    juce::Array<int> inkRows (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        // Collects each row that has at least one pixel clearly different from the background.
        // Leaving the inner loop at the first hit keeps a row from being added twice, and the rows
        // come out in ascending order.
        juce::Array<int> rows;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (!isNear (image.getPixelAt (x, y), background, 40))
                {
                    rows.add (y);
                    break;
                }

        return rows;
    }
} // namespace

TEST (PushButtonTest, TheBarLedLightsWithTheToggleAndStyleZeroNeverLights)
{
    const struct
    {
        int ledStyle;
        bool toggled, override_;
        bool lit;
    } cases[] = {
        {2, true, false, true},
        {2, false, false, false},
        {2, false, true, true},
        {1, true, false, true},
        {0, true, true, false},
    };

    for (const auto& c : cases)
    {
        PushButton button;
        // The style is set before the size because the paths are laid out in resized(); a style
        // changed later needs an explicit resized(), as the shape test does.
        button.style.ledStyle = c.ledStyle;
        button.style.ledColour = juce::Colours::yellow;
        button.setSize (60, 40);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.ledOverride = c.override_;
        EXPECT_EQ (button.isLit(), c.lit) << c.ledStyle << c.toggled << c.override_;

        // Without a LED the path is empty, so there is no centre to sample.
        if (c.ledStyle == 0)
        {
            EXPECT_TRUE (button.getLedPath().isEmpty());
            continue;
        }

        const auto centre = button.getLedPath().getBounds().getCentre().toInt();
        const auto pixel = paintToImage (button).getPixelAt (centre.x, centre.y);

        if (c.lit)
            EXPECT_TRUE (isNear (pixel, juce::Colours::yellow, 20)) << pixel.toString();
        else
            EXPECT_LT (pixel.getBrightness(), 0.15f) << pixel.toString();
    }
}

TEST (PushButtonTest, ShapesAndLedStylesPlaceTheBarAndTheText)
{
    PushButton button;
    // The body is inset by one pixel on each side, which leaves 99 by 39 as the base for the
    // fractions. The bar therefore starts at x = 1 + 19.8 = 20.8 and y = 1 + 5.85 = 6.85, and the
    // text begins below it at 12.7.
    button.setSize (101, 41);
    const auto bar = button.getLedPath().getBounds();
    EXPECT_NEAR (bar.getX(), 1 + 0.2f * 99, 0.01f);
    EXPECT_NEAR (bar.getY(), 1 + 0.15f * 39, 0.01f);
    EXPECT_NEAR (bar.getWidth(), 0.6f * 99, 0.01f);
    EXPECT_NEAR (button.getTextArea().getY(), 1 + 0.3f * 39, 0.01f);

    const struct
    {
        int shape;
        float left, right; // text area's edges
    } shapes[] = {{0, 1, 100}, {2, 1 + 0.33f * 99, 100}, {3, 1, 100 - 0.33f * 99}, {5, 1, 100 - 0.2f * 99}, {6, 1 + 0.2f * 99, 100}};

    // Some shapes give up part of one side, and the text area shrinks with them: shape 2 loses 33%
    // on the left, so its text starts at 33.67, and shape 5 loses 20% on the right, so its text
    // ends at 80.2.
    for (const auto& s : shapes)
    {
        button.style.shape = s.shape;
        button.style.ledStyle = 0;
        button.resized();
        EXPECT_NEAR (button.getTextArea().getX(), s.left, 0.01f) << s.shape;
        EXPECT_NEAR (button.getTextArea().getRight(), s.right, 0.01f) << s.shape;
        EXPECT_FALSE (button.getBodyPath().isEmpty());
    }

    // This LED is 6 pixels high and centred on the body: the middle is at 1 + 19.5 = 20.5, so it
    // starts at 17.5.
    button.style.ledStyle = 1;
    button.resized();
    EXPECT_EQ (button.getLedPath().getBounds(), juce::Rectangle<float> (10, 1 + 19.5f - 3, 5, 6));
}

TEST (PushButtonTest, AFlashingLitButtonAlternatesEveryQuarterSecond)
{
    PushButton button;
    button.style.flashing = true;
    button.setToggleState (true, juce::dontSendNotification);
    button.setSize (60, 40);

    // Each flash turns the light over: lit and unlit in turn, as many times as it flashed.
    juce::Array<bool> states;
    // A state is recorded only when it differs from the last one, however often the loop polls.
    // Four entries therefore stand for three turns of the light, the least the flash count below
    // may show.
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                if (states.isEmpty() || states.getLast() != button.isLit())
                                                    states.add (button.isLit());
                                                return states.size() >= 4; },
                                            sonaplex::test::waitLimitMs))
        << "lit and unlit in turn";

    EXPECT_GE (button.getFlashCount(), 3);
    for (int i = 1; i < states.size(); ++i)
        EXPECT_NE (states[i], states[i - 1]);
}

TEST (PushButtonTest, TwoWordsDrawOnTwoLinesAndOneWordOnOne)
{
    const auto countLines = [] (const juce::String& text)
    {
        PushButton button;
        button.style.ledStyle = 0;
        button.setButtonText (text);
        button.setSize (80, 44);
        const auto image = paintToImage (button);
        // Taken left of the searched area, so text cannot hide the face colour that the rows are
        // compared with.
        const auto faceColour = image.getPixelAt (4, 22);
        const auto rows = inkRows (image, {10, 3, 60, 38}, faceColour);
        int lines = rows.isEmpty() ? 0 : 1;

        // A jump in the row numbers is the blank space between two lines: rows 8, 9, 10, 20, 21
        // have one jump and count as 2. The sample words avoid dotted letters, whose gap could
        // pass for another line.
        for (int i = 1; i < rows.size(); ++i)
            if (rows[i] > rows[i - 1] + 1)
                ++lines;

        return std::make_pair (lines, rows);
    };

    const auto [twoWordLines, twoWordRows] = countLines ("new wave");
    const auto [oneWordLines, oneWordRows] = countLines ("newwave");
    EXPECT_EQ (twoWordLines, 2);
    EXPECT_EQ (oneWordLines, 1);
    ASSERT_FALSE (oneWordRows.isEmpty());
    EXPECT_LT (twoWordRows.getFirst(), oneWordRows.getFirst()) << "the first word sits above the centre";
    EXPECT_GT (twoWordRows.getLast(), oneWordRows.getLast()) << "the second word below it";
}

TEST (StatusLampsTest, ItemsShareTheHeightAndOneIsLit)
{
    StatusLamps lamps;
    lamps.setSize (100, 10);

    for (const auto* name : {"Loading", "Ready", "Error"})
        lamps.addItem (name, juce::Colours::lime);

    // Heights are whole pixels: 10 / 3 gives 3 for each item, and the last row stays unused.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (lamps.getItem (i)->getBounds(), juce::Rectangle<int> (0, 3 * i, 100, 3));

    int clicked = -1;
    lamps.onItemClicked = [&] (int i)
    { clicked = i; };
    // JUCE delivers a triggered click through the message queue, so the callback has not run yet
    // when this returns.
    lamps.getItem (2)->triggerClick();
    sonaplex::test::pumpUntil ([&]
                               { return clicked >= 0; },
                               sonaplex::test::waitLimitMs);
    EXPECT_EQ (clicked, 2);

    lamps.setSize (120, 60);
    // At a height of 60 each lamp gets 20 rows, so y = 30 falls in the middle of lamp 1 and y = 10
    // in the middle of lamp 0.
    lamps.setLit (1);
    const auto image = paintToImage (lamps);
    EXPECT_TRUE (isNear (image.getPixelAt (10, 30), juce::Colours::lime, 10)) << "the lit lamp";
    EXPECT_LT (image.getPixelAt (10, 10).getBrightness(), 0.15f) << "an unlit lamp";
    EXPECT_FALSE (lamps.getItem (0)->lit);
}

TEST (SimpleComboBoxTest, TheMenuListsTheItemsAndAChoiceSelectsWhileDismissingKeeps)
{
    SimpleComboBox combo;
    combo.setSize (120, 24);
    juce::var lastValue;
    combo.onChange = [&] (const juce::var& v)
    { lastValue = v; };

    for (int i = 0; i < 3; ++i)
        combo.addItem ("Item " + juce::String (i), i * 10);

    combo.setSelectedIndex (2);
    EXPECT_EQ (combo.getButton().getButtonText(), "Item 2");

    const auto menu = combo.buildMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    juce::StringArray texts;
    juce::Array<int> ids;

    while (it.next())
        texts.add (it.getItem().text), ids.add (it.getItem().itemID);

    EXPECT_EQ (texts, juce::StringArray ("Item 0", "Item 1", "Item 2"));
    // Menu ids are the item index plus one, because JUCE returns 0 for a menu closed without a
    // choice. Result 1 therefore selects item 0, and result 0 must leave both selection and
    // caption alone.
    EXPECT_EQ (ids, juce::Array<int> (1, 2, 3));

    combo.handleMenuResult (1);
    EXPECT_EQ (combo.getSelectedIndex(), 0);
    EXPECT_EQ (lastValue, juce::var (0));

    combo.handleMenuResult (0);
    EXPECT_EQ (combo.getSelectedIndex(), 0);
    EXPECT_EQ (combo.getButton().getButtonText(), "Item 0");

    // An index past either end yields an empty text or a void value instead of failing.
    EXPECT_EQ (combo.getItemText (3), juce::String());
    EXPECT_TRUE (combo.getItemValue (-1).isVoid());
}

TEST (LampSelectionControlTest, SteppingWrapsAndLightsTheSelectedLamp)
{
    LampSelectionControl control;
    control.setSize (80, 100);

    for (const auto* name : {"A", "B", "C"})
        control.addItem (name, name);

    EXPECT_EQ (control.getLamps().getBounds(), juce::Rectangle<int> (0, 0, 80, 35));
    EXPECT_EQ (control.getStepButton().getBounds(), juce::Rectangle<int> (0, 35, 40, 30));

    // Starts on the last of three items, so one step has to wrap round to the first and move the
    // light with it.
    control.setSelectedIndex (2);
    control.step();
    EXPECT_EQ (control.getSelectedIndex(), 0);
    EXPECT_TRUE (control.getLamps().getItem (0)->lit);
    EXPECT_FALSE (control.getLamps().getItem (2)->lit);
}

TEST (SmallButtonsTest, ArrowAndCrossAreDrawnInTheirColours)
{
    ButtonWithSmallArrow arrow (1, true);
    arrow.setSize (20, 20);
    const auto arrowImage = paintToImage (arrow);
    EXPECT_EQ (arrowImage.getPixelAt (10, 6), juce::Colour (0xffa0a0a0)) << "the arrow, near its wide top";
    EXPECT_EQ (arrowImage.getPixelAt (10, 18), juce::Colour (0xff2e2d2c)) << "below the arrow's tip";
    EXPECT_EQ (arrowImage.getPixelAt (0, 10), juce::Colour (0xffa0a0a0)) << "the frame";

    CloseButton close;
    EXPECT_EQ (close.getName(), "CloseButton");
    close.setSize (12, 12);
    const auto closeImage = paintToImage (close);
    // The two strokes cross in the middle, which is opaque; the point near the top edge lies
    // between the arms, where nothing is painted.
    EXPECT_EQ (closeImage.getPixelAt (6, 6).getAlpha(), 255);
    EXPECT_EQ (closeImage.getPixelAt (6, 1).getAlpha(), 0);
}

TEST (LabelVKTest, AnAttachedLabelSitsUnderItsComponentOverlappingByThree)
{
    juce::Component parent, target;
    parent.setSize (200, 200);
    parent.addAndMakeVisible (target);
    LabelVK label ("caption", "Gain");
    parent.addAndMakeVisible (label);
    label.attachToComponent (&target, false);
    // The target is placed only after the label was attached, so the label has to follow the move.
    // Its top is the target's bottom less the overlap, 30 + 50 - 3 = 77, while x and width are the
    // target's own.
    target.setBounds (20, 30, 60, 50);

    EXPECT_EQ (label.getX(), 20);
    EXPECT_EQ (label.getY(), 77);
    EXPECT_EQ (label.getWidth(), 60);
    EXPECT_EQ (label.getHeight(), juce::roundToInt (label.getLookAndFeel().getLabelFont (label).getHeight()) + 8);

    auto child = std::make_unique<juce::Component>();
    auto* childPtr = child.get();
    // The label takes ownership here and stretches the child over its whole area when it is
    // resized; childPtr is kept only to read the bounds.
    label.setOwnedChild (std::move (child));
    label.setSize (70, 25);
    EXPECT_EQ (childPtr->getBounds(), juce::Rectangle<int> (0, 0, 70, 25));
}
} // namespace vesk::test
