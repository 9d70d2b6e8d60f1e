/*
 * Exercises a button control built from a UI definition and checks both directions of its link
 * with the store. The shared definition binds the button's value and colour to one node under
 * /current; a click should write that node, and a write to the node should change the LED and
 * toggle state. Clicks made with triggerClick arrive through the message loop, so those tests pump
 * it before checking, while store writes are checked straight after the call. The remaining tests
 * cover the modes a gui property switches on, such as sending a message, incrementing, blinking
 * and flashing, as well as the enable attribute.
 */
#include "ControlsTestSupport.h"

#include <vesk_core/messaging/VeskMessageHandler.h>
#include <vesk_plugin/controls/XciButton.h>

#include <gtest/gtest.h>

namespace vesk::test
{
namespace
{
    /** A definition with one button bound to /current/buttons/b[value] (and [colour]). */
    std::function<void (Store&)> buttonDefinition (std::function<void (UiDefinition&)> more = {})
    {
        // The extra step is captured by value because the returned function runs after this call
        // has ended; a reference to the parameter would dangle by then.
        return [more] (Store& store)
        {
            UiDefinition button (store.getDefinition(), "Hall", "button");
            place (button, 10, 10, 80, 40);
            setGui (button, "led_style", 2);
            struct L : juce::ValueTree::Listener
            {
                void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& i) override
                {
                    if (i.toString() == "value")
                        std::cerr << "DBGW " << t.getType().toString() << " " << juce::SystemStats::getStackBacktrace() << "\n";
                }
            };
            static L l;
            store.getCurrent().addListener (&l);
            bindAttribute (button, "value", "/current/buttons/b[value]");
            bindAttribute (button, "colour", "/current/buttons/b[colour]");

            // Runs last, so a test can override a gui property set above or add one, and the
            // control is then built from the finished definition. An empty function is skipped,
            // since calling it would throw std::bad_function_call.
            if (more)
                more (button);
        };
    }

    // Counts the messages it is handed. A test that registers one on the router has to remove it
    // again before it goes out of scope, because the counter is a local that is destroyed before
    // the processor owning the router.
    struct Counter : VeskMessageHandler
    {
        int count = 0;
        void handleMessage (const Msg&) override { ++count; }
        void handleRequest (const Msg&, void*) override {}
    };
} // namespace

TEST (XciButtonTest, AMessageButtonSendsItsMessageAndLeavesTheStoreAlone)
{
    BuiltControls built (buttonDefinition ([] (UiDefinition& b)
                                           { setGui (b, "message", "notify/test_click"); }));
    auto* button = built.control<XciButton> ("Hall");
    ASSERT_NE (button, nullptr);

    Counter counter;
    auto& router = built.processor.getRouter();
    router.addHandler (router.getMessageId ("notify/test_click"), counter);

    // JUCE posts this click to the message queue instead of running it at once, so the count is
    // still zero here and the pump below is what delivers it.
    button->getButton().triggerClick();
    sonaplex::test::pumpUntil ([&]
                               { return counter.count > 0; },
                               sonaplex::test::waitLimitMs);
    // The pump ends as soon as the count is above zero; this line then pins it to exactly one, so
    // a message sent twice during that wait would fail the test.
    EXPECT_EQ (counter.count, 1);
    // A property that was never written reads as a void var, whose string is empty. That shows the
    // click took the message path without also storing a toggle value.
    EXPECT_TRUE (built.current ("buttons/b").getProperty ("value").toString().isEmpty());
    router.removeHandler (counter);
}

TEST (XciButtonTest, AToggleWritesOneOrZeroAndTheStoreDrivesTheLed)
{
    BuiltControls built (buttonDefinition());
    auto* control = built.control<XciButton> ("Hall");
    ASSERT_NE (control, nullptr);
    auto& button = control->getButton();
    EXPECT_EQ (button.getButtonText(), "Hall");

    button.triggerClick();
    sonaplex::test::pumpUntil ([&]
                               { return built.current ("buttons/b").getProperty ("value") == juce::var (1.0); },
                               sonaplex::test::waitLimitMs);
    EXPECT_EQ (built.current ("buttons/b").getProperty ("value"), juce::var (1.0));
    EXPECT_TRUE (button.isLit());

    // This is the opposite direction: the store changes and the button has to follow. No pump
    // stands between the write and the checks, so the update has to happen inside setProperty.
    built.current ("buttons/b").setProperty ("value", 0.0, nullptr);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_FALSE (button.isLit());
}

TEST (XciButtonTest, IncrementReadsTheStoredValueAsAnInteger)
{
    BuiltControls built (buttonDefinition ([] (UiDefinition& b)
                                           {
                                               setGui (b, "toggle", false);
                                               setGui (b, "increment", true); }));
    // With a stored 4.7 the value is cut to 4 and one is added, giving 5. Rounding first would
    // give 6, and adding to the fraction would give 5.7, so this starting value tells the three
    // apart.
    built.current ("buttons/b").setProperty ("value", 4.7, nullptr);
    // The handler is called directly, not through triggerClick, so the new value can be read on
    // the next line without pumping. The null argument means the handler must not depend on which
    // button was passed.
    built.control<XciButton> ("Hall")->buttonClicked (nullptr);
    EXPECT_EQ (built.current ("buttons/b").getProperty ("value"), juce::var (5));
}

TEST (XciButtonTest, OffBlinksRedEveryHalfSecondUntilOn)
{
    BuiltControls built (buttonDefinition ([] (UiDefinition& b)
                                           { setGui (b, "flashes_red_when_off", true); }));
    auto& button = built.control<XciButton> ("Hall")->getButton();

    // Stores an explicit false instead of leaving the property missing. Red and lit are expected
    // immediately, which makes the lit phase the first one of the blink.
    built.current ("buttons/b").setProperty ("value", false, nullptr);
    EXPECT_EQ (button.style.ledColour, juce::Colour (0xffff0000));
    EXPECT_TRUE (button.isLit());

    // Lit, dark and lit again, in the blink's own time.
    juce::Array<bool> seen;
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                // Records a state only when it differs from the last
                                                // one recorded. However often the pump polls within
                                                // one phase, the array therefore holds the phases
                                                // themselves, and three entries mean two changes
                                                // were seen.
                                                if (seen.isEmpty() || seen.getLast() != button.isLit())
                                                    seen.add (button.isLit());
                                                return seen.size() >= 3; },
                                            sonaplex::test::waitLimitMs));

    EXPECT_EQ (seen, juce::Array<bool> (true, false, true));

    built.current ("buttons/b").setProperty ("value", true, nullptr);
    EXPECT_EQ (button.style.ledColour, juce::Colour (0xffffff00));
    // Remembers the override, then lets 600 ms pass, longer than the half second in the test's
    // name. A blink still running would have flipped the flag once in that time and the comparison
    // would fail.
    const auto overrideNow = button.ledOverride;
    sonaplex::test::pumpMessages (600);
    EXPECT_EQ (button.ledOverride, overrideNow) << "the blink stopped";
}

TEST (XciButtonTest, AStoredColourLightsTheLedAndVoidHandsItBackToTheToggle)
{
    BuiltControls built (buttonDefinition());
    auto& button = built.control<XciButton> ("Hall")->getButton();
    auto node = built.current ("buttons/b");

    node.setProperty ("colour", "blue", nullptr);
    EXPECT_TRUE (button.ledOverride);
    EXPECT_EQ (button.style.ledColour, juce::Colours::blue);
    EXPECT_TRUE (button.isLit());

    // Text that names no colour turns the LED white; it neither keeps the earlier blue nor clears
    // the override.
    node.setProperty ("colour", "no such colour", nullptr);
    EXPECT_EQ (button.style.ledColour, juce::Colours::white);

    // Removing the property makes the bound value void, which is different from storing a bad
    // colour: the override ends and the toggle state decides again. Nothing was stored under
    // value, so the toggle is off and the LED goes dark.
    node.removeProperty ("colour", nullptr);
    EXPECT_FALSE (button.ledOverride);
    EXPECT_FALSE (button.isLit());
}

TEST (XciButtonTest, AFlashMessageLightsBrieflyAndItsHandlerIsRegisteredOnce)
{
    BuiltControls built (buttonDefinition ([] (UiDefinition& b)
                                           { setGui (b, "flash_on_message", "notify/test_flash"); }));
    auto* control = built.control<XciButton> ("Hall");
    auto& button = control->getButton();

    // Every change of the "gui" node configures the control again.
    setGui (control->getDefinition(), "button_text", "Big Hall");
    // Together with the text change above, this configures the control twice more after the build.
    // A configure that added its message handler without replacing the earlier one would leave
    // three registrations instead of the one expected below.
    setGui (control->getDefinition(), "type", 5);
    EXPECT_EQ (button.getButtonText(), "Big Hall");
    EXPECT_EQ (button.style.shape, 5);

    auto& router = built.processor.getRouter();
    EXPECT_EQ (router.getNumRegistrations (router.getMessageId ("notify/test_flash")), 1);

    built.send ("notify/test_flash", {});
    // The flash is on as soon as send returns. It has to end by itself, so the pump that follows
    // waits for the toggle state to fall back without any further message.
    EXPECT_TRUE (button.getToggleState());
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !button.getToggleState(); },
                                            sonaplex::test::waitLimitMs));
}

TEST (XciButtonTest, EnableOnlyDimsTheButton)
{
    BuiltControls built ([] (Store& store)
                         {
                             UiDefinition b (store.getDefinition(), "B", "button");
                             bindAttribute (b, "enable", "/current/buttons/b[enable]"); });
    auto& button = built.control<XciButton> ("B")->getButton();
    built.current ("buttons/b").setProperty ("enable", false, nullptr);
    // JUCE keeps a component's alpha in eight bits, so 0.5 comes back as roughly 0.502; the
    // tolerance absorbs that. Full opacity survives the conversion exactly, which is why the later
    // check can be strict.
    EXPECT_NEAR (button.getAlpha(), 0.5f, 0.01f);
    // The component's own enabled flag stays true, so a dimmed button still takes clicks.
    EXPECT_TRUE (button.isEnabled());
    built.current ("buttons/b").setProperty ("enable", true, nullptr);
    EXPECT_FLOAT_EQ (button.getAlpha(), 1.0f);
}
} // namespace vesk::test
