/*
 * Drives the XML slider control as a host, a user and the store would, and checks what each of
 * them sees. A test describes its controls in a definition lambda, BuiltControls builds them from
 * it, and the test then presses the mouse, writes store values or sends notifications. Effects are
 * read back from the live slider, the rings, the store and a log of host gestures. Changing a gui
 * attribute may replace the slider object, so tests fetch it again through getSlider() after such
 * a change.
 */
#include "ControlsTestSupport.h"

#include <vesk_plugin/controls/XmlSliderVK.h>
#include <vesk_plugin/toolkit/CompactSlider.h>
#include <vesk_plugin/toolkit/Fader.h>
#include <vesk_plugin/toolkit/Knob.h>

#include <gtest/gtest.h>

namespace vesk::test
{
namespace
{
    // The host prints this index in its gesture callbacks, so the expected log entries read "begin
    // 3" and "end 3".
    constexpr int mixSlot = 3;

    /** What a host sees of gestures. */
    struct GestureLog : juce::AudioProcessorListener
    {
        // Kept in arrival order, so one comparison of the whole array catches a missing, doubled
        // or swapped callback as well as a wrong index.
        juce::StringArray events;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + juce::String (index)); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + juce::String (index)); }
    };

    /** A knob "Mix" on host slot 3 (0..100), with both modulation sources bound. */
    std::function<void (Store&)> sliderDefinition (std::function<void (UiDefinition&)> more = {})
    {
        // The extra step is captured by value because the returned function runs later, after this
        // call's argument is gone.
        return [more] (Store& store)
        {
            UiDefinition slider (store.getDefinition(), "Mix", "slider");
            place (slider, 10, 10, 80, 100);
            // The arguments after the label are the minimum 0, maximum 100, default 100 and skew
            // 1, which the range test reads back from the slider.
            slider.bindToParameter (mixSlot, "value", "Mix", 0.0f, 100.0f, 100.0f, 1.0f);
            bindAttribute (slider, "mod_0_source", "/current/mod/mix[mod_0_source]");
            bindAttribute (slider, "mod_1_source", "/current/mod/mix[mod_1_source]");
            bindAttribute (slider, "mod_0_amount", "/current/mod/mix[mod_0_amount]");
            bindAttribute (slider, "mod_1_amount", "/current/mod/mix[mod_1_amount]");

            // Runs last, so a test can add to the definition or override what was set above. An
            // empty std::function would throw if called, hence the check.
            if (more)
                more (slider);
        };
    }

    // Builds a left-button event at (5, 5) for a single click without a drag. Passing it straight
    // to mouseDown or mouseUp needs no window or real pointer.
    juce::MouseEvent mouseEvent (juce::Component& c)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, {5, 5}, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, {5, 5}, t, 1, false);
    }
} // namespace

TEST (XmlSliderVKTest, ADragOpensAndClosesTheHostGestureOfItsSlot)
{
    BuiltControls built (sliderDefinition());
    GestureLog log;
    // The log is declared after the controls and so is destroyed first; it has to be removed from
    // the processor before the test ends.
    built.processor.addListener (&log);
    auto* control = built.control<XmlSliderVK> ("Mix");
    ASSERT_NE (control, nullptr);
    auto& slider = control->getSlider();

    slider.mouseDown (mouseEvent (slider));
    EXPECT_TRUE (built.processor.getParameterGestures().isOpen (mixSlot));
    EXPECT_EQ (log.events, juce::StringArray ("begin 3"));

    slider.mouseUp (mouseEvent (slider));
    EXPECT_FALSE (built.processor.getParameterGestures().isOpen (mixSlot));
    EXPECT_EQ (log.events, juce::StringArray ("begin 3", "end 3"));
    built.processor.removeListener (&log);
}

// A host that gets a begin without an end would treat the parameter as still being touched. Both
// ways of losing the slider during a drag, a style change and destruction, must therefore close
// the gesture.
TEST (XmlSliderVKTest, AGestureEndsWhenTheSliderIsReplacedOrTheControlDestroyedMidDrag)
{
    // Declared before the controls so that it outlives the processor, which still reports to it
    // while being destroyed.
    GestureLog log;
    auto built = std::make_unique<BuiltControls> (sliderDefinition());
    built->processor.addListener (&log);
    auto* control = built->control<XmlSliderVK> ("Mix");
    control->getSlider().mouseDown (mouseEvent (control->getSlider()));

    // The style change swaps the knob for a fader while the button is still down; no mouseUp
    // reaches the old slider, yet the end must be logged.
    setGui (control->getDefinition(), "style", "fader");
    EXPECT_NE (dynamic_cast<Fader*> (&control->getSlider()), nullptr);
    EXPECT_EQ (log.events, juce::StringArray ("begin 3", "end 3"));
    EXPECT_FALSE (built->processor.getParameterGestures().isOpen (mixSlot));

    // Fetched anew, since the slider pressed earlier no longer exists. This second press opens a
    // fresh gesture for the destruction case.
    control->getSlider().mouseDown (mouseEvent (control->getSlider()));
    EXPECT_TRUE (built->processor.getParameterGestures().isOpen (mixSlot));

    // The controls go before the processor: the gesture ends while the host still listens.
    built.reset();
    EXPECT_EQ (log.events, juce::StringArray ("begin 3", "end 3", "begin 3", "end 3"));
}

// Follows the value both ways: the binding sets the range, store writes move the slider, and a
// slider move writes back to the store.
TEST (XmlSliderVKTest, TheRangeDefaultAndSkewComeFromTheBindingAndStoreValuesMoveTheSlider)
{
    BuiltControls built (sliderDefinition ([] (UiDefinition& s)
                                           {
                                               setGui (s, "integer", true);
                                               setGui (s, "units", "%"); }));
    auto& slider = built.control<XmlSliderVK> ("Mix")->getSlider();
    EXPECT_EQ (slider.getMinimum(), 0.0);
    EXPECT_EQ (slider.getMaximum(), 100.0);
    EXPECT_EQ (slider.getInterval(), 1.0);
    EXPECT_EQ (slider.getDoubleClickReturnValue(), 100.0);
    EXPECT_EQ (slider.getValue(), 100.0) << "the stored default shows at once";

    // The bound parameter lives under its slot number, here params/3/value, in a property that is
    // also called "value".
    auto value = built.current ("params/" + juce::String (mixSlot) + "/value");
    value.setProperty ("value", 40.0, nullptr);
    EXPECT_EQ (slider.getValue(), 40.0);

    // With a step of 1 from a minimum of 0, 12.5 rounds up to 13. The store keeps the text; only
    // the slider snaps.
    value.setProperty ("value", "12.5", nullptr);
    EXPECT_EQ (slider.getValue(), 13.0) << "a numeric text is a number (snapped to the integer step)";

    value.setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    EXPECT_EQ (slider.getValue(), 13.0) << "NaN is ignored";

    // The synchronous notification makes the write to the store happen before the next line reads
    // it.
    slider.setValue (55.0, juce::sendNotificationSync);
    EXPECT_EQ (value.getProperty ("value"), juce::var (55.0));
}

// Missing, inverted and non-finite limits all fall back to 0..1 with skew 1. The fallback belongs
// to the slider only: the definition must keep exactly what it was given, even after a press.
TEST (XmlSliderVKTest, ABindingWithoutARangeGivesZeroToOneAndIsNotRewritten)
{
    const struct
    {
        const char* name;
        juce::var min, max, skew;
    } cases[] = {
        {"missing", {}, {}, {}},
        {"inverted", 5.0, 1.0, -2.0},
        {"not finite", std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BuiltControls built ([&c] (Store& store)
                             {
                                 UiDefinition s (store.getDefinition(), "S", "slider");
                                 place (s, 0, 0, 60, 80);
                                 bindAttribute (s, "value", "/current/s/a[value]");
                                 auto node = s.getAttributeNode ("value");
                                 // A void value is skipped, so the "missing" case has no such
                                 // properties at all rather than empty ones.
                                 for (const auto& [key, v] : {std::pair<const char*, juce::var> ("min", c.min), {"max", c.max}, {"skew", c.skew}})
                                     if (!v.isVoid())
                                         node.setProperty (key, v, nullptr); });
        auto* control = built.control<XmlSliderVK> ("S");
        // The whole node is kept as XML text, so any property added or changed later shows up as a
        // difference.
        const auto before = control->getDefinition().getAttributeNode ("value").toXmlString();
        auto& slider = control->getSlider();

        EXPECT_EQ (slider.getMinimum(), 0.0);
        EXPECT_EQ (slider.getMaximum(), 1.0);
        EXPECT_EQ (slider.getSkewFactor(), 1.0);

        // A press makes the control look for a host slot. This binding has none, and the search
        // must not write one into it.
        slider.mouseDown (mouseEvent (slider));
        slider.mouseUp (mouseEvent (slider));
        EXPECT_EQ (control->getDefinition().getAttributeNode ("value").toXmlString(), before);

        // Paints once per case, so the drawing code also runs with each of the bad ranges.
        const auto image = paintToImage (*control);
        EXPECT_GT (image.getWidth(), 0);
    }

    // Goes one step further than the cases above: there is no value attribute at all, so there is
    // not even a node to read a range from.
    BuiltControls unbound ([] (Store& store)
                           { UiDefinition s (store.getDefinition(), "U", "slider"); });
    auto* control = unbound.control<XmlSliderVK> ("U");
    EXPECT_EQ (control->getSlider().getMaximum(), 1.0);
    EXPECT_FALSE (control->getDefinition().getAttributeNode ("value").isValid());
    control->getSlider().mouseDown (mouseEvent (control->getSlider()));
    // -1 means that no gesture is open, as the control has no slot to open one for.
    EXPECT_EQ (control->getOpenGestureSlot(), -1);
    EXPECT_FALSE (control->getDefinition().getAttributeNode ("value").isValid()) << "asking for a slot creates nothing";
}

// Each attribute change configures the control again. The rings must follow to the current slider,
// and the old ones must not pile up as children.
TEST (XmlSliderVKTest, EveryConfigureRebuildsTheRingsOnTheNewSlider)
{
    BuiltControls built (sliderDefinition());
    auto* control = built.control<XmlSliderVK> ("Mix");
    ASSERT_EQ (control->getNumRings(), 2);

    for (int round = 0; round < 3; ++round)
    {
        // The text differs in each round, so every write is a real change; a ValueTree does not
        // report setting an equal value.
        setGui (control->getDefinition(), "units", "x" + juce::String (round));
        ASSERT_EQ (control->getNumRings(), 2);

        for (int i = 0; i < 2; ++i)
        {
            // A ring keeps a pointer to its slider, so one left over from an earlier round would
            // point at a replaced slider.
            EXPECT_EQ (control->getRing (i)->ownerSlider, &control->getSlider());
            // Ring modes count from 1 while ring indices count from 0.
            EXPECT_EQ (control->getRing (i)->ringMode, i + 1);
            EXPECT_EQ (control->getRing (i)->getParentComponent(), control);
        }
    }

    // After three rebuilds the count is still 6; leftovers from a single round would already raise
    // it.
    EXPECT_EQ (control->getNumChildComponents(), 2 + 2 + 2) << "slider, label, two rings, two labels";
    auto* knob = dynamic_cast<Knob*> (&control->getSlider());
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->getStyle().innerInset, 6.0f);

    // The rings are bound both ways: a store write moves ring 1, and moving ring 0 writes its own
    // amount, negative values included.
    built.current ("mod/mix").setProperty ("mod_1_amount", 0.5, nullptr);
    EXPECT_EQ (control->getRing (1)->getValue(), 0.5);
    control->getRing (0)->setValue (-0.25, juce::sendNotificationSync);
    EXPECT_EQ (built.current ("mod/mix").getProperty ("mod_0_amount"), juce::var (-0.25));
}

// The first letter of a modchan message is its command: "s" selects the source named after it and
// shows the ring labels, "h" highlights the rings using that source, and "d" ends the highlight.
TEST (XmlSliderVKTest, AModChanDropOnTheSecondRingLabelAssignsTheSourceAndHidesTheLabels)
{
    BuiltControls built (sliderDefinition());
    auto* control = built.control<XmlSliderVK> ("Mix");

    built.send ("notify/modchan", "sLFO2");
    EXPECT_EQ (control->getSelectedSource(), "LFO2");
    EXPECT_TRUE (control->getRingLabel (0)->isVisible());
    EXPECT_TRUE (control->getRingLabel (1)->isVisible());

    auto* label = control->getRingLabel (1);
    // The drag description alone decides whether a label takes the drop. Neither drag carries a
    // source component, so the assigned name has to come from the earlier selection.
    const juce::DragAndDropTarget::SourceDetails other ("preset", nullptr, {});
    const juce::DragAndDropTarget::SourceDetails modchan ("modchan", nullptr, {});
    EXPECT_FALSE (label->isInterestedInDragSource (other));
    ASSERT_TRUE (label->isInterestedInDragSource (modchan));

    label->itemDropped (modchan);
    // The drop itself hides nothing; the delayed "c" does, once messages run.
    EXPECT_TRUE (label->isVisible());
    // Runs the message loop until the store holds the source or the time limit passes, so the test
    // does not rely on when the write arrives.
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return built.current ("mod/mix").getProperty ("mod_1_source") == juce::var ("LFO2"); },
                                            sonaplex::test::waitLimitMs));
    EXPECT_EQ (control->getRing (1)->sourceName, "LFO2");
    EXPECT_EQ (control->getRing (1)->colour, juce::Colour (0xffadd8e6));
    EXPECT_EQ (label->colour, juce::Colour (0xffadd8e6));
    // The drop was on the second label, so the first ring's source must stay untouched.
    EXPECT_TRUE (built.current ("mod/mix").getProperty ("mod_0_source").toString().isEmpty());

    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !control->getRingLabel (0)->isVisible() && !label->isVisible(); },
                                            sonaplex::test::waitLimitMs));

    built.send ("notify/modchan", "hLFO2");
    EXPECT_TRUE (control->getRing (1)->highlighted);
    EXPECT_FALSE (control->getRing (0)->highlighted);
    built.send ("notify/modchan", "d");
    EXPECT_FALSE (control->getRing (1)->highlighted);
}

// CLEAR is selected like a source but is not stored as a name; it empties the ring. A name without
// a colour of its own is still shown, in dark grey.
TEST (XmlSliderVKTest, ClearWritesAnEmptySourceAndUnknownSourcesAreDarkGrey)
{
    BuiltControls built (sliderDefinition());
    auto* control = built.control<XmlSliderVK> ("Mix");

    built.current ("mod/mix").setProperty ("mod_0_source", "SIDECHAIN", nullptr);
    EXPECT_EQ (control->getRing (0)->colour, juce::Colour (0xff555555));
    EXPECT_EQ (control->getRingLabel (0)->text, "SIDECHAIN");

    built.send ("notify/modchan", "sCLEAR");
    // Clicking a label assigns the selected source just as a drop does, here called directly
    // without a mouse event.
    control->buttonClicked (control->getRingLabel (0));
    EXPECT_EQ (built.current ("mod/mix").getProperty ("mod_0_source"), juce::var (juce::String()));
    EXPECT_EQ (control->getRing (0)->sourceName, juce::String());
    EXPECT_EQ (control->getRingLabel (0)->colour, juce::Colour (0xffa0a0a0));
}

TEST (XmlSliderVKTest, StylesTextBoxesAndTheLabelPlate)
{
    BuiltControls built ([] (Store& store)
                         {
                             UiDefinition compact (store.getDefinition(), "C", "slider");
                             place (compact, 0, 0, 100, 40);
                             setGui (compact, "style", "compact");
                             UiDefinition popup (store.getDefinition(), "P", "slider");
                             place (popup, 100, 0, 80, 100);
                             // The popup wins over the text box on the right that the next line
                             // asks for: the slider ends up with no fixed text box.
                             setGui (popup, "popup_textbox", true);
                             setGui (popup, "textboxright", true);
                             // The value 3 gives a plate with both sides square; setting it to 0
                             // later removes the plate.
                             setGui (popup, "invertlabel", 3);
                             UiDefinition fader (store.getDefinition(), "F", "slider");
                             place (fader, 200, 0, 40, 200);
                             setGui (fader, "style", "fader");
                             setGui (fader, "db", true); });

    EXPECT_NE (dynamic_cast<CompactSlider*> (&built.control<XmlSliderVK> ("C")->getSlider()), nullptr);

    auto* popup = built.control<XmlSliderVK> ("P");
    EXPECT_EQ (popup->getSlider().getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_NE (popup->getSlider().popupValue, nullptr);
    auto* plate = popup->getLabelBackground();
    ASSERT_NE (plate, nullptr);
    EXPECT_TRUE (plate->squareLeft);
    EXPECT_TRUE (plate->squareRight);
    // JUCE paints children in index order, so the lower index lies behind.
    EXPECT_LT (popup->getIndexOfChildComponent (plate), popup->getIndexOfChildComponent (popup->getNameLabel())) << "the plate sits behind the name";

    setGui (popup->getDefinition(), "invertlabel", 0);
    EXPECT_EQ (popup->getLabelBackground(), nullptr);

    auto* fader = built.control<XmlSliderVK> ("F");
    EXPECT_NE (dynamic_cast<Fader*> (&fader->getSlider()), nullptr);
    EXPECT_EQ (fader->getSlider().getTextBoxPosition(), juce::Slider::TextBoxAbove);
    // A gain of 1.0 is 20 * log10(1) = 0 decibels.
    EXPECT_EQ (fader->getSlider().getTextFromValue (1.0), "0.0db");
    EXPECT_EQ (fader->getNameLabel()->getText(), "F");
}

// Disabling changes only the look: the slider fades and the label's highlight is locked, but the
// slider stays enabled as a JUCE component.
TEST (XmlSliderVKTest, DisablingDimsTheSliderAndLocksTheLabel)
{
    BuiltControls built (sliderDefinition ([] (UiDefinition& s)
                                           { bindAttribute (s, "enable", "/current/mod/mix[enable]"); }));
    auto* control = built.control<XmlSliderVK> ("Mix");
    built.current ("mod/mix").setProperty ("enable", false, nullptr);
    // JUCE keeps alpha in steps of 1/255, so half transparency reads back as 128/255, about 0.502.
    EXPECT_NEAR (control->getSlider().getAlpha(), 128.0f / 255.0f, 1e-3f);
    EXPECT_TRUE (control->getNameLabel()->highlightLocked);
    EXPECT_TRUE (control->getSlider().isEnabled());

    built.current ("mod/mix").setProperty ("enable", true, nullptr);
    EXPECT_EQ (control->getSlider().getAlpha(), 1.0f);
    EXPECT_FALSE (control->getNameLabel()->highlightLocked);
    EXPECT_EQ (control->getNameLabel()->findColour (juce::Label::textColourId), juce::Colour (0xffa0a0a0));
}
} // namespace vesk::test
