/*
 * Checks the sliders from both sides: how a value becomes text and typed text a value, and how
 * mouse events move the value, open pop-ups and light captions. Mouse handlers are called directly
 * with made-up events, so no real pointer is involved. Some effects arrive only through the
 * message loop, such as a pop-up hiding or a compact slider taking over its fader's value; there
 * the tests pump messages until the effect shows or a time limit passes.
 */
#include "ToolkitTestSupport.h"

#include <vesk_plugin/toolkit/CompactSlider.h>
#include <vesk_plugin/toolkit/LabelVK.h>
#include <vesk_plugin/toolkit/PopupKnobValue.h>
#include <vesk_plugin/toolkit/SliderModulationRing.h>

#include <gtest/gtest.h>

namespace vesk::test
{
namespace
{
    // The tables below fill this by position, so the order of the fields matters: {false, true}
    // means showZeroAsOff. A new field belongs at the end, or existing rows change their meaning.
    struct Options
    {
        bool db = false, off = false, notes = false, percent = false;
        int decimals = 1;
        const char* units = "";
    };

    void apply (SliderVK& s, const Options& o)
    {
        s.showAsDecibels = o.db;
        s.showZeroAsOff = o.off;
        s.acceptsNoteValues = o.notes;
        s.showAsPercentage = o.percent;
        s.decimalPlaces = o.decimals;
        s.units = o.units;
    }

    // Builds a left-button event at `now` whose press was at `down`; handlers get their drag
    // distance from the difference between the two points.
    juce::MouseEvent dragEvent (juce::Component& c, juce::Point<float> down, juce::Point<float> now)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, now, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, down, t, 1, false);
    }
} // namespace

TEST (SliderVKTest, ValuesShowAsText)
{
    // The rows also fix which option wins. Decibels come before OFF for a zero, and a percentage
    // drops the units. A frequency shows as a note only when it is close to one: 440 gives A4,
    // while 445 falls back to the number with its units. Halves round up, so 0.125 gives 13% and
    // 6.5 without decimals gives 7.
    const struct
    {
        Options options;
        double value;
        const char* text;
    } cases[] = {
        {{true}, 1.0, "0.0db"},
        {{true}, 0.5, "-6.0db"},
        {{true}, 0.0, "-inf"},
        {{true, true}, 0.0, "-inf"}, // decibels before OFF
        {{false, true}, 0.0, "OFF"},
        {{false, false, true}, 440.0, "A4"},
        {{false, false, true}, 261.6256, "C4"},
        {{false, false, true, false, 1, "Hz"}, 445.0, "445.0Hz"},
        {{false, false, true, false, 1, "Hz"}, 0.0, "0.0Hz"}, // no note of 0 Hz
        {{false, false, true, false, 1, "Hz"}, -3.0, "-3.0Hz"},
        {{false, false, false, true, 1, "Hz"}, 0.125, "13%"},
        {{false, false, false, false, 2, " ms"}, 12.3456, "12.35 ms"},
        {{false, false, false, false, 0, "st"}, 6.5, "7st"},
    };

    for (const auto& c : cases)
    {
        SliderVK slider;
        apply (slider, c.options);
        EXPECT_EQ (slider.getTextFromValue (c.value), c.text) << c.value;
    }

    // Not-a-number has no nearest note, so it has to come out as JUCE's plain text for it.
    SliderVK notes;
    apply (notes, {false, false, true});
    EXPECT_EQ (notes.getTextFromValue (std::nan ("")), juce::String (std::nan ("")));
}

TEST (SliderVKTest, TypedTextBecomesAValueAndNonsenseKeepsTheValue)
{
    // Typed decibels turn into a gain, so -6 gives 10^(-6/20), about 0.501. A note without an
    // octave is taken in octave 4, which makes "c#" 277.18 Hz, and a bare number in note mode is
    // read as the frequency itself.
    const struct
    {
        Options options;
        const char* text;
        double expected; // NAN: the current value is kept
    } cases[] = {
        {{true}, "-6", 0.50118723},
        {{true}, "-inf", 0.0},
        {{true}, "", NAN},
        {{true}, "-", NAN},
        {{false, false, true}, "c#", 277.182631},
        {{false, false, true}, "A3", 220.0},
        {{false, false, true}, "Db3", 138.591315},
        {{false, false, true}, "bb#", NAN},
        {{false, false, true}, "c#99", NAN},
        {{false, false, true}, "321", 321.0},
        {{}, "12.5 ms", 12.5},
        {{}, "-", NAN},
        {{}, "", NAN},
        {{}, "abc", NAN},
    };

    for (const auto& c : cases)
    {
        SliderVK slider;
        slider.setRange (0.0, 20000.0);
        slider.setValue (440.0, juce::dontSendNotification);
        apply (slider, c.options);
        // NAN only marks a row, since no comparison with it could succeed; 440 is the value set
        // above. A row that really expects 440 could not be told from a kept value, so the table
        // has none.
        const auto expected = std::isnan (c.expected) ? 440.0 : c.expected;
        EXPECT_NEAR (slider.getValueFromText (c.text), expected, 1e-4) << c.text;
    }

    SliderVK slider;
    slider.setRange (0.0, 1000.0);
    slider.setValue (3.0, juce::dontSendNotification);
    // A thousand nines are more than a double can hold. The result has to be the kept 3.0, not the
    // range's upper end of 1000.
    EXPECT_EQ (slider.getValueFromText (juce::String::repeatedString ("9", 1000)), 3.0);
}

TEST (SliderVKTest, TypingIntoTheTextBoxWritesNothingForNonsenseAndShowsTheKeptValue)
{
    SliderVK slider;
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 20);
    slider.setRange (0.0, 1.0);
    slider.showAsDecibels = true;
    slider.setValue (0.5, juce::dontSendNotification);
    slider.setSize (200, 20);

    int changes = 0;
    slider.onValueChange = [&]
    { ++changes; };

    auto* box = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
    ASSERT_NE (box, nullptr);

    for (const auto* typed : {"", "-", "garbage"})
    {
        // The synchronous notification runs the slider's text handling inside this call, so the
        // value and the restored text can be checked straight away.
        box->setText (typed, juce::sendNotificationSync);
        EXPECT_EQ (slider.getValue(), 0.5) << typed;
        EXPECT_EQ (box->getText(), "-6.0db") << typed;
    }

    EXPECT_EQ (changes, 0);
}

TEST (SliderVKTest, HoverHighlightsTheCaptionUnlessLocked)
{
    SliderVK slider;
    LabelVK label;
    slider.valueLabel = &label;
    const auto event = dragEvent (slider, {1, 1}, {1, 1});

    slider.mouseEnter (event);
    EXPECT_TRUE (label.hovered);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xffe0e0e0));

    slider.mouseExit (event);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xffa0a0a0));

    // The lock covers only the colour: the hovered flag is still set, but a colour chosen by the
    // owner stays.
    label.highlightLocked = true;
    label.setColour (juce::Label::textColourId, juce::Colours::red);
    slider.mouseEnter (event);
    EXPECT_TRUE (label.hovered);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::red);
}

TEST (SliderVKTest, DragShowsTheValuePopUpInAMiddleBandThatHidesAfterItsHoldTime)
{
    SliderVK slider;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 1.0);
    slider.showAsPercentage = true;
    slider.setSize (60, 60);
    slider.setValue (0.25, juce::dontSendNotification);
    auto popup = std::make_unique<PopupKnobValue>();
    auto* popupPtr = popup.get();
    // The popup has to be added while the local pointer still holds it, because the move below
    // leaves that pointer empty. The slider owns it from then on, and popupPtr only looks at it.
    slider.addChildComponent (*popup);
    slider.popupValue = std::move (popup);

    EXPECT_EQ (popupPtr->getName(), "KnobPopupValue");
    // The pointer has not moved, so the value stays at 0.25 and the text is known. The band is 14
    // pixels high and centred, (60 - 14) / 2 = 23, with 2 pixels free on either side.
    slider.mouseDrag (dragEvent (slider, {30, 30}, {30, 30}));

    EXPECT_TRUE (popupPtr->isVisible());
    EXPECT_EQ (popupPtr->getBounds(), juce::Rectangle<int> (2, 23, 56, 14));
    EXPECT_EQ (popupPtr->getText(), "25%");
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !popupPtr->isVisible(); },
                                            sonaplex::test::waitLimitMs));
}

TEST (CompactSliderTest, NinetyPixelsUpFromAQuarterReachThreeQuartersAndTheValueFollows)
{
    CompactSlider slider;
    slider.setRange (0.0, 100.0);
    slider.setSize (80, 16);
    slider.setValue (25.0, juce::dontSendNotification);

    slider.mouseDown (dragEvent (slider, {40, 8}, {40, 8}));
    EXPECT_EQ (slider.getValue(), 25.0) << "a click does not jump";

    slider.mouseDrag (dragEvent (slider, {40, 8}, {40, 7}));
    ASSERT_NE (slider.getWindow(), nullptr);
    EXPECT_EQ (slider.getWindow()->getWidth(), 30);
    EXPECT_EQ (slider.getWindow()->getHeight(), 200);

    // The full range takes 180 pixels, so 90 of them add 50 to the 25 at the start. The distance
    // counts from the press: the one-pixel drag that opened the window adds nothing here.
    slider.mouseDrag (dragEvent (slider, {40, 8}, {40, 8 - 90}));
    EXPECT_NEAR (slider.getFader().getValue(), 75.0, 1e-9);
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return slider.getValue() == 75.0; },
                                            sonaplex::test::waitLimitMs));

    slider.mouseDrag (dragEvent (slider, {40, 8}, {40, 8 - 400}));
    EXPECT_EQ (slider.getFader().getValue(), 100.0) << "clamped at the top";

    slider.mouseUp (dragEvent (slider, {40, 8}, {40, 8 - 400}));
    EXPECT_EQ (slider.getWindow(), nullptr);
}

TEST (CompactSliderTest, ADragStartsFromAValueSetFromOutside)
{
    CompactSlider slider;
    slider.setRange (0.0, 1.0);
    slider.setSize (80, 16);
    slider.setValue (0.9, juce::dontSendNotification);
    // Pumping lets any queued update between slider and fader run before the next value is set. A
    // fader still at 0.9 would end the drag at 1.0, not at 0.2.
    sonaplex::test::pumpMessages (20);
    slider.setValue (0.1, juce::dontSendNotification);
    sonaplex::test::pumpMessages (20);

    slider.mouseDrag (dragEvent (slider, {40, 8}, {40, 8 - 18}));
    EXPECT_NEAR (slider.getFader().getValue(), 0.2, 1e-9) << "0.1 plus 18 of 180 pixels";
}

TEST (CompactSliderTest, PaintsTheFilledShareOfTheBar)
{
    CompactSlider slider;
    slider.setRange (0.0, 1.0);
    slider.setSize (100, 20);
    slider.setValue (0.5, juce::dontSendNotification);
    const auto image = paintToImage (slider);

    const auto filled = image.getPixelAt (20, 4);
    const auto empty = image.getPixelAt (80, 4);
    EXPECT_EQ (empty, juce::Colour (0xff2e2d2c));
    EXPECT_GT (filled.getBrightness(), empty.getBrightness() + 0.1f) << filled.toString();
}

TEST (CompactSliderTest, TypedTextIsTakenOnReturnAndNonsenseKeepsTheValue)
{
    CompactSlider slider;
    slider.setRange (0.0, 10.0);
    slider.setSize (80, 16);
    slider.setValue (4.0, juce::dontSendNotification);

    slider.mouseDoubleClick (dragEvent (slider, {40, 8}, {40, 8}));
    auto& editor = slider.getEditor();
    EXPECT_TRUE (editor.isVisible());
    EXPECT_EQ (editor.getText(), "4.0");

    editor.setText ("oops");
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !editor.isVisible(); },
                                            sonaplex::test::waitLimitMs));
    // A wrong value could still be waiting in the message queue after the editor has hidden, so it
    // gets time to arrive before the check.
    sonaplex::test::pumpMessages (20);
    EXPECT_EQ (slider.getValue(), 4.0);

    slider.mouseDoubleClick (dragEvent (slider, {40, 8}, {40, 8}));
    editor.setText ("7.5");
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return slider.getValue() == 7.5; },
                                            sonaplex::test::waitLimitMs));
}

TEST (SliderModulationRingTest, ModeOneTakesOnlyTheLeftQuarter)
{
    juce::Slider knob;
    SliderModulationRing ring (&knob);
    ring.setSize (80, 80);

    // A quarter of 80 pixels is 20, so x = 30 is refused although it lies in the left half.
    ring.ringMode = 1;
    EXPECT_TRUE (ring.hitTest (10, 40));
    EXPECT_FALSE (ring.hitTest (30, 40));
    EXPECT_FALSE (ring.hitTest (70, 40));

    ring.ringMode = 2;
    EXPECT_FALSE (ring.hitTest (10, 40));
    EXPECT_TRUE (ring.hitTest (70, 40));
}
} // namespace vesk::test
