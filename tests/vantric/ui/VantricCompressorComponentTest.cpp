/*
 * Exercises a compressor panel through what its owner can call and see: controls found by key,
 * setters that take an index, reports to listeners and the painted gain reduction bar. Most tests
 * use a FreshPanel on a context of its own; the last one binds the panel to a host's store inside
 * a tabbed view. Setter families read an index through different tables, so 6 is Ratio for
 * replaceSliderWithKnob but Mix for setParameterValue. Slider reports and meter messages arrive
 * through the message queue, which tests must pump before they check the result.
 */
#include "EffectPanelTestSupport.h"

#include <vantric/ui/VantricCompressorComponent.h>

#include <Source/Constants/ParameterIds.h>
#include <Source/Editor/MainViewCompressorShape.h>
#include <Source/TessivDefinition.h>

#include <MessagePump.h>

#include <gtest/gtest.h>

#include <limits>

namespace vantric::test
{
namespace
{
    // Handed to the panel at construction; the tests meet it again as the Threshold thumb colour
    // and as the pixels of filled knob arcs.
    const juce::Colour yellow (0xffffff00);

    /** A fresh panel on a context of its own. */
    struct FreshPanel
    {
        // The expected bounds below are fractions of this size.
        FreshPanel() { panel.setSize (400, 230); }

        // The panel is built from the context's config and holds a pointer to the slider log, so
        // both are declared before it and outlive it.
        DetachedContext context;
        SliderLog sliders;
        VantricCompressorComponent panel{context.config, &sliders, yellow};
    };

    /** What the owner can see of the panel: keys, bounds, visibility, enablement and texts. */
    juce::StringArray describe (VantricCompressorComponent& panel)
    {
        juce::StringArray lines;

        for (const auto& key : panel.getControlKeys())
        {
            auto* c = panel.getControl (key);
            juce::String text;

            if (auto* knob = dynamic_cast<GrimforgeKnob*> (c))
                text = knob->getCaptionLabel().getText() + " " + juce::String (knob->getSlider().getValue());
            else if (auto* slider = dynamic_cast<juce::Slider*> (c))
                text = juce::String (slider->getValue());
            else if (auto* button = dynamic_cast<juce::Button*> (c))
                text = button->getButtonText() + (button->getToggleState() ? " on" : " off") + (&button->getLookAndFeel() == &panel.getLookAndFeel() ? "" : " own look");
            else if (auto* label = dynamic_cast<juce::Label*> (c))
                text = label->getText();

            // One string per control lets two snapshots be compared in a single check. This relies
            // on getControlKeys() listing only keys that getControl() can find.
            lines.add (key + ": " + c->getBounds().toString() + (c->isVisible() ? " visible" : "") + (c->isEnabled() ? " enabled" : "") + " " + text);
        }

        lines.add ("meter " + juce::String (panel.isMeterShown() ? "shown" : "hidden"));
        return lines;
    }

    /** Whether a press on the slider shows its value pop-up in the panel. */
    bool showsValuePopup (juce::Component& panel, juce::Slider& slider)
    {
        // The pop-up is recognised as an additional child of the panel, so one that was already
        // open before the press would not be counted.
        const auto before = panel.getNumChildComponents();
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseAt (slider, centre));
        const auto shown = panel.getNumChildComponents() > before;
        // The count is taken while the button is down; the release ends the drag, so that a later
        // call starts from rest.
        slider.mouseUp (mouseAt (slider, centre));
        return shown;
    }

    // The key must hold a knob. Threshold and Ratio start as plain sliders and qualify only after
    // replaceSliderWithKnob().
    GrimforgeKnob& knobAt (VantricCompressorComponent& panel, const char* key)
    {
        auto* knob = dynamic_cast<GrimforgeKnob*> (panel.getControl (key));
        EXPECT_NE (knob, nullptr) << key;
        return *knob;
    }
} // namespace

TEST (VantricCompressorComponentTest, BuildsFourteenControlsInNameOrderAtTheirRelativeBounds)
{
    FreshPanel p;
    EXPECT_EQ (p.panel.getControlKeys(),
               juce::StringArray ({"Attack", "Autogain", "Hard Label", "Knee", "Limiter", "Mix", "On/Off", "Postgain", "Ratio", "Ratio Label", "Release", "Soft Label", "Threshold", "Threshold Label"}));

    const float kw = 0.16089386f, kh = 0.45f;
    // Twelve of the fourteen controls are listed; Ratio Label and Soft Label are covered by the
    // key list alone. Limiter and On/Off share the same place.
    const struct
    {
        const char* key;
        float x, y, w, h;
        const char* kind;
        const char* id;
    } table[] = {
        {"Threshold", 0.35f, 0.125f, 0.06f, 0.875f, "slider", "threshold"},
        {"Ratio", 0.46f, 0.125f, 0.06f, 0.875f, "slider", "ratio"},
        {"Attack", 0.0f, 0.505f, kw, kh, "knob", "attack"},
        {"Release", 0.15f, 0.505f, kw, kh, "knob", "release"},
        {"Knee", 0.075f, 0.0f, kw, kh, "knob", "knee"},
        {"Postgain", 0.65f, 0.25f, kw, kh, "knob", "postgain"},
        {"Mix", 0.84307f, 0.25f, kw, kh, "knob", "mix"},
        {"Autogain", 0.65f, 0.75f, 0.1609f, 0.13f, "toggle", "compressor_auto_gain_ON"},
        {"Limiter", 0.8455f, 0.75f, 0.1609f, 0.13f, "toggle", "compressor_limiter_ON"},
        {"On/Off", 0.8455f, 0.75f, 0.1609f, 0.13f, "toggle", "compressor_On/Off"},
        {"Threshold Label", 0.3f, 0.065f, 0.15f, 0.078125f, "label", ""},
        {"Hard Label", 0.015f, 0.25f, 0.1f, 0.078125f, "label", ""},
    };

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.key);
        auto* control = p.panel.getControl (c.key);
        ASSERT_NE (control, nullptr);
        // The casts cut fractions off instead of rounding: a knob is 400 x 0.16089386 = 64.36, so
        // 64 wide, and 230 x 0.45 = 103.5, so 103 high.
        EXPECT_EQ (control->getBounds(), juce::Rectangle<int> ((int) (400.0f * c.x), (int) (230.0f * c.y), (int) (400.0f * c.w), (int) (230.0f * c.h)));
        EXPECT_EQ (control->getParentComponent(), &p.panel);

        const juce::String kind (c.kind);

        if (kind == "knob")
        {
            // A knob carries its ID on the slider inside it, because that slider is what a slider
            // listener is given.
            EXPECT_EQ (knobAt (p.panel, c.key).getSlider().getComponentID(), c.id);
        }
        else if (kind != "label")
        {
            EXPECT_EQ (control->getComponentID(), c.id);
        }
    }

    auto& threshold = *dynamic_cast<juce::Slider*> (p.panel.getControl ("Threshold"));
    EXPECT_EQ (threshold.getTextValueSuffix(), " dB");
    EXPECT_EQ (threshold.getInterval(), 0.01);
    EXPECT_EQ (threshold.findColour (juce::Slider::thumbColourId), yellow);
    // Without the leading space that Threshold's suffix has.
    EXPECT_EQ (knobAt (p.panel, "Knee").getSlider().getTextValueSuffix(), "dB");
    EXPECT_EQ (knobAt (p.panel, "Mix").getCaptionLabel().getText(), "DRY/WET");
    EXPECT_TRUE (dynamic_cast<juce::Button*> (p.panel.getControl ("On/Off"))->getToggleState());
    EXPECT_FALSE (dynamic_cast<juce::Button*> (p.panel.getControl ("Autogain"))->getToggleState());
}

TEST (VantricCompressorComponentTest, OnlyRatioAndMixReachTheSliderListenerAfterConstruction)
{
    FreshPanel p;
    EXPECT_TRUE (p.sliders.changes.empty());
    sonaplex::test::pumpMessages (60);

    // The map makes the order of arrival irrelevant, but it would also swallow a repeated ID, so
    // the size of the raw list is checked as well.
    std::map<juce::String, double> heard (p.sliders.changes.begin(), p.sliders.changes.end());
    EXPECT_EQ (p.sliders.changes.size(), 2u);
    EXPECT_EQ (heard, (std::map<juce::String, double>{{"mix", 100.0}, {"ratio", 2.0}}));

    // The Ratio slider's report goes with the slider when it is replaced first.
    FreshPanel replaced;
    // Done before any messages are pumped, while the old slider's report is still pending.
    replaced.panel.replaceSliderWithKnob (6);
    sonaplex::test::pumpMessages (60);
    EXPECT_EQ (replaced.sliders.changes.size(), 2u);

    for (const auto& [id, value] : replaced.sliders.changes)
        EXPECT_TRUE ((id == "mix" && value == 100.0) || (id == "ratio" && value == 2.0)) << id;
}

TEST (VantricCompressorComponentTest, IndexThreeNamesNoControlSoEveryOwnerOperationLeavesThePanelAlone)
{
    FreshPanel p;
    juce::LookAndFeel_V4 otherLook;
    const auto before = describe (p.panel);

    // These arguments differ from the starting state, so a call that reached a control would show
    // in the snapshot, apart from the pop-up setting, which describe() does not list.
    p.panel.setControlValue (3, 5.0f);
    p.panel.disablePopupDisplay (3);
    p.panel.setControlLabelText (3, "X");
    p.panel.replaceSliderWithKnob (3);
    p.panel.setControlVisible (3, false);
    p.panel.setControlRelativeBounds (3, 0.5f, 0.5f, 0.1f, 0.1f);

    EXPECT_EQ (describe (p.panel), before);

    // Indices beyond the tables change nothing either.
    for (const auto index : {-1, 11, 200})
    {
        // Among the control indices, 11 comes straight after 10, which is On/Off; -1 tries the
        // lower end.
        p.panel.setControlValue (index, 5.0f);
        p.panel.setControlVisible (index, false);
        p.panel.replaceSliderWithKnob (index);
        p.panel.setParameterValue (index, 5.0f);
        p.panel.setParameterState (index, 5.0);
    }

    // A gap in the table of setParameterValue, right after 6 for Mix. The comparison below also
    // covers the calls in the loop above.
    p.panel.setParameterValue (7, 5.0f);
    EXPECT_EQ (describe (p.panel), before);
}

TEST (VantricCompressorComponentTest, SettersReachControlsThroughTheirOwnIndexTables)
{
    FreshPanel p;
    ParameterLog reports;
    p.panel.addListener (&reports);
    // Lets the mix and ratio reports left over from construction arrive, so that clearing the log
    // removes them and they cannot be taken for effects of the setters.
    sonaplex::test::pumpMessages (60);
    p.sliders.changes.clear();

    // Establishes that the pop-up appears by default; without this the later negative check would
    // prove nothing.
    EXPECT_TRUE (showsValuePopup (p.panel, knobAt (p.panel, "Mix").getSlider()));
    p.panel.disablePopupDisplay (4);
    EXPECT_FALSE (showsValuePopup (p.panel, knobAt (p.panel, "Mix").getSlider()));

    p.panel.setParameterValue (6, 75.0f);
    EXPECT_EQ (knobAt (p.panel, "Mix").getSlider().getValue(), 75.0);
    EXPECT_EQ (knobAt (p.panel, "Mix").getValueLabel().getText(), "75.00");

    p.panel.setParameterValue (0, -20.0f);
    EXPECT_EQ (dynamic_cast<juce::Slider*> (p.panel.getControl ("Threshold"))->getValue(), -20.0);

    // setParameterState has a table of its own: 0 is Autogain, 9 On/Off, 8 Mix and 3 Ratio. The
    // states come as bool, int and double, and each kind has to be understood.
    p.panel.setParameterState (0, true);
    p.panel.setParameterState (9, 0);
    p.panel.setParameterState (8, 30);
    p.panel.setParameterState (3, 4.0);
    EXPECT_TRUE (dynamic_cast<juce::Button*> (p.panel.getControl ("Autogain"))->getToggleState());
    EXPECT_FALSE (dynamic_cast<juce::Button*> (p.panel.getControl ("On/Off"))->getToggleState());
    EXPECT_EQ (knobAt (p.panel, "Mix").getSlider().getValue(), 30.0);

    // Mix was set twice, to 75 and then to 30, yet neither value may turn up in the log; threshold
    // and ratio appear in the order they were set.
    sonaplex::test::pumpMessages (60);
    // Only the plain sliders tell their listeners (later), the knobs and toggles nobody.
    EXPECT_EQ (p.sliders.changes, (std::vector<std::pair<juce::String, double>>{{"threshold", -20.0}, {"ratio", 4.0}}));
    EXPECT_TRUE (reports.reports.empty());
}

TEST (VantricCompressorComponentTest, ClickingAToggleReportsItsIdAndStateToEveryListener)
{
    FreshPanel p;
    ParameterLog first, second;
    p.panel.addListener (&first);
    p.panel.addListener (&second);

    auto& autogain = *dynamic_cast<juce::Button*> (p.panel.getControl ("Autogain"));
    // triggerClick() only posts the click, so the report exists after the queue has run.
    autogain.triggerClick();
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !first.reports.empty(); },
                                            sonaplex::test::waitLimitMs));

    // Waiting on the first log is enough because one click tells both listeners in the same pass.
    for (auto* log : {&first, &second})
    {
        ASSERT_EQ (log->reports.size(), 1u);
        EXPECT_EQ (log->reports[0].name, "compressor_auto_gain_ON");
        // Autogain starts off, so the click reports 1; On/Off starts on, so its click further down
        // reports 0.
        EXPECT_EQ (log->reports[0].value, 1.0f);
    }

    dynamic_cast<juce::Button*> (p.panel.getControl ("On/Off"))->triggerClick();
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return first.reports.size() == 2; },
                                            sonaplex::test::waitLimitMs));
    EXPECT_EQ (first.reports[1].name, "compressor_On/Off");
    EXPECT_EQ (first.reports[1].value, 0.0f);
}

TEST (VantricCompressorComponentTest, ReplacingASliderByAKnobKeepsItsIdRangeValueAndSuffixOnce)
{
    FreshPanel p;
    p.panel.replaceSliderWithKnob (5);

    auto& threshold = knobAt (p.panel, "Threshold");
    EXPECT_EQ (threshold.getCaptionLabel().getText(), "THRSHLD");
    EXPECT_EQ (threshold.getSlider().getMinimum(), -60.0);
    EXPECT_EQ (threshold.getSlider().getMaximum(), 0.0);
    // Coarser than the plain slider, which steps by 0.01.
    EXPECT_EQ (threshold.getSlider().getInterval(), 0.1);
    EXPECT_EQ (threshold.getSlider().getValue(), 0.0);
    EXPECT_EQ (threshold.getSlider().getComponentID(), "threshold");
    EXPECT_EQ (threshold.getSlider().getTextValueSuffix(), " dB");
    // The knob brings its own caption, so the separate label is removed along with the slider.
    EXPECT_EQ (p.panel.getControl ("Threshold Label"), nullptr);
    EXPECT_EQ (threshold.getParentComponent(), &p.panel);
    // The knob takes over the slider's area: 0.35 x 400 = 140, 0.125 x 230 = 28.75 cut to 28, 0.06
    // x 400 = 24 and 0.875 x 230 = 201.25 cut to 201.
    EXPECT_EQ (threshold.getBounds(), juce::Rectangle<int> (140, 28, 24, 201));

    // A second replacement must do nothing. The equal address shows that the knob was not rebuilt,
    // which also keeps the threshold reference valid for the caption check at the end.
    p.panel.replaceSliderWithKnob (5);
    EXPECT_EQ (&knobAt (p.panel, "Threshold"), &threshold);

    p.panel.replaceSliderWithKnob (6);
    auto& ratio = knobAt (p.panel, "Ratio");
    EXPECT_EQ (ratio.getCaptionLabel().getText(), "RATIO");
    EXPECT_EQ (ratio.getSlider().getMinimum(), 1.0);
    EXPECT_EQ (ratio.getSlider().getMaximum(), 100.0);
    EXPECT_EQ (ratio.getSlider().getInterval(), 0.1);
    EXPECT_EQ (ratio.getSlider().getValue(), 2.0);
    // Fourteen keys less the two removed labels; the knobs stay under the keys of the sliders they
    // replaced.
    EXPECT_EQ (p.panel.getControlKeys().size(), 12);

    // Knobs and toggles take captions; a knob has no " Label" to lose.
    p.panel.setControlLabelText (5, "Threshold");
    p.panel.setControlLabelText (10, "Power");
    EXPECT_EQ (threshold.getCaptionLabel().getText(), "Threshold");
    EXPECT_EQ (dynamic_cast<juce::Button*> (p.panel.getControl ("On/Off"))->getButtonText(), "Power");
}

TEST (VantricCompressorComponentTest, HidingKneeTakesItsHardAndSoftCaptionsAlong)
{
    FreshPanel p;
    p.panel.setControlVisible (2, false);

    for (const auto* key : {"Knee", "Hard Label", "Soft Label"})
        EXPECT_FALSE (p.panel.getControl (key)->isVisible()) << key;

    // Hiding also disables the control, so visibility and enablement change together.
    EXPECT_FALSE (p.panel.getControl ("Knee")->isEnabled());

    p.panel.setControlVisible (8, false);
    EXPECT_FALSE (p.panel.getControl ("Autogain")->isVisible());
    EXPECT_FALSE (p.panel.getControl ("Autogain")->isEnabled());
    EXPECT_TRUE (p.panel.getControl ("Limiter")->isVisible());

    // Ratio is still a plain slider here, so its caption goes to the separate "Ratio Label"; after
    // a replacement the same call would set the knob's own caption.
    p.panel.setControlLabelText (6, "RATIO!");
    EXPECT_EQ (dynamic_cast<juce::Label*> (p.panel.getControl ("Ratio Label"))->getText(), "RATIO!");
}

TEST (VantricCompressorComponentTest, GainReductionMessagesDrawTheMeterFromTheTop)
{
    FreshPanel p;
    auto& router = p.context.router;
    // The address comes from the panel's own router, so the message and the panel's subscription
    // mean the same ID.
    const auto address = router.getMessageId ("compressorGainAmount");

    // The height is the size of the reduction, whatever its sign, times 200 / 60: 6 dB gives 20,
    // 60 dB gives 200 and +3 dB gives 10. Values that are not finite give 0.
    const struct
    {
        double reduction;
        float height;
    } cases[] = {{-6.0, 20.0f}, {-60.0, 200.0f}, {3.0, 10.0f}, {std::numeric_limits<double>::quiet_NaN(), 0.0f}, {-std::numeric_limits<double>::infinity(), 0.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reduction);
        router.sendMessage ({address, c.reduction});
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return p.panel.getMeterHeight() == c.height; },
                                                sonaplex::test::waitLimitMs));

        // The outline at x = 224, from y = 36.8; the bar fills down from there for the height
        // (a full 60 dB runs past the outline and the panel, as the panel's geometry has it).
        const auto image = paintToImage (p.panel);
        // Four pixels inside the outline's left edge, so the outline itself is not sampled.
        const auto x = 228;
        // For -6 dB this is 36.8 + 20 = 56.8, cut to 56. Row 55 is fully covered and row 57 is
        // fully below the bar; row 56 is only partly covered and is therefore not tested.
        const auto bottom = (int) (36.8f + c.height);
        EXPECT_EQ (pixel (image, {x, 38}) == juce::Colour (0xffcd5c5c), c.height > 2.0f);

        // At 200 the bottom would be row 236, outside the 230 rows of the image, so the lower edge
        // is checked only for shorter bars.
        if (c.height >= 2.0f && bottom < 229)
        {
            EXPECT_EQ (pixel (image, {x, bottom - 1}), juce::Colour (0xffcd5c5c));
            EXPECT_NE (pixel (image, {x, bottom + 1}), juce::Colour (0xffcd5c5c));
        }
    }

    p.panel.hideGainReductionMeter();
    // If the bar were still drawn, 30 dB would make it 100 high, well past the row sampled below.
    router.sendMessage ({address, -30.0});
    sonaplex::test::pumpMessages (120);
    EXPECT_NE (pixel (paintToImage (p.panel), {228, 40}), juce::Colour (0xffcd5c5c));
}

TEST (VantricCompressorComponentTest, TheMainViewReshapesAndBindsItInItsMasterDynamicsTab)
{
    PanelHost host ([] (vesk::Store& store)
                    { TessivDefinition().initialise (store); },
                    true);
    SliderLog sliders;
    ParameterLog reports;
    juce::LookAndFeel_V4 switchLook;

    juce::TabbedComponent tabs (juce::TabbedButtonBar::TabsAtTop);
    VantricCompressorComponent panel (host.configFor ("ui_holder_viewport"), &sliders, yellow);
    juce::Component masterControls;
    panel.addListener (&reports);
    // Shaping turns Threshold and Ratio into knobs, which the knobAt() calls for them further down
    // depend on.
    shapeCompressorForMainView (panel, switchLook);
    // The false leaves ownership with this test: both pages are locals, declared after the tabs
    // and so destroyed before them.
    tabs.addTab ("Master Controls", juce::Colour (0xff1d232a), &masterControls, false);
    tabs.addTab ("Master Dynamics", juce::Colour (0xff1d232a), &panel, false);
    // The tabbed component takes only the current page as its child, so the panel has a parent and
    // a size once its tab is selected.
    tabs.setCurrentTabIndex (1);
    tabs.setBounds (360, 441, 360, 159);

    // The main view's configure: the six compressor parameters bind their controls.
    juce::StringArray names;

    for (int i = 0; i < 6; ++i)
        names.add (kCompressorParameterIds[i]);

    // The names must be in place when configure() runs, as they decide which parameters get bound.
    panel.setControlNames (names);
    panel.configure();
    sonaplex::test::pumpMessages (60);

    ASSERT_EQ (panel.getParentComponent(), &tabs);
    ASSERT_TRUE (panel.isShowing() || panel.isVisible());
    const auto w = (float) panel.getWidth(), h = (float) panel.getHeight();
    // The tab bar takes 30 pixels at the top and the outline 1 on the other sides: 360 - 2 = 358
    // wide and 159 - 30 - 1 = 128 high.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (1, 30, 358, 128));

    const struct
    {
        const char* key;
        float x, y;
        bool visible;
    } placements[] = {{"On/Off", 0.05f, 0.025f, true},
                      {"Mix", 0.3f, 0.025f, true},
                      {"Threshold", 0.55f, 0.025f, true},
                      {"Attack", 0.8f, 0.025f, true},
                      {"Autogain", 0.05f, 0.525f, false},
                      {"Postgain", 0.3f, 0.525f, true},
                      {"Ratio", 0.55f, 0.525f, true},
                      {"Release", 0.8f, 0.525f, true},
                      {"Knee", 0.075f, 0.0f, false},
                      {"Limiter", 0.8455f, 0.75f, false}};

    for (const auto& c : placements)
    {
        SCOPED_TRACE (c.key);
        auto* control = panel.getControl (c.key);
        ASSERT_NE (control, nullptr);
        const juce::String key (c.key);
        // Reshaped controls share one width, 358 x 0.16089386 = 57.6, cut to 57. Knee and Limiter
        // are merely hidden and keep their old fractions, so their width is compared with itself.
        const auto expectedW = key == "Knee" || key == "Limiter" ? control->getWidth() : (int) (w * 0.16089386f);
        EXPECT_EQ (control->getX(), (int) (w * c.x));
        EXPECT_EQ (control->getY(), (int) (h * c.y));
        EXPECT_EQ (control->getWidth(), expectedW);
        EXPECT_EQ (control->isVisible(), c.visible);
    }

    EXPECT_EQ (knobAt (panel, "Mix").getCaptionLabel().getText(), "Dry/Wet");
    EXPECT_EQ (knobAt (panel, "Threshold").getCaptionLabel().getText(), "Threshold");
    EXPECT_FALSE (showsValuePopup (panel, knobAt (panel, "Ratio").getSlider()));
    // Knee steps by 1: the slider snaps to 7 while its label shows the value given.
    EXPECT_EQ (knobAt (panel, "Knee").getSlider().getValue(), 7.0);
    EXPECT_EQ (knobAt (panel, "Knee").getValueLabel().getText(), "6.50");
    EXPECT_EQ (&panel.getControl ("On/Off")->getLookAndFeel(), &switchLook);
    EXPECT_FALSE (panel.isMeterShown());

    // The bound parameters' defaults: threshold 0, ratio 2, attack 0.5, release 1, gain 0, mix 100.
    EXPECT_EQ (knobAt (panel, "Threshold").getSlider().getValue(), 0.0);
    EXPECT_EQ (knobAt (panel, "Ratio").getSlider().getValue(), 2.0);
    EXPECT_DOUBLE_EQ (knobAt (panel, "Attack").getSlider().getValue(), 0.5);
    EXPECT_EQ (knobAt (panel, "Mix").getSlider().getValue(), 100.0);
    EXPECT_DOUBLE_EQ (knobAt (panel, "Ratio").getSlider().getSkewFactor(), 0.25);

    // A snapshot at the tab's size: the full yellow arc of Dry/Wet at 100 reaches the track's
    // end, Ratio at 2 of 1..100 leaves it dark; no meter.
    const auto image = paintToImage (tabs);
    // Finds a point on a knob's ring in the coordinates of the tabs image, which is why the
    // offsets of the slider in the knob, the knob in the panel and the panel in the tabs are added
    // up. The factors must match the way the knob is painted: centre at 58 % of the slider's
    // height, radius 80 % of half the shorter side less 2, and the ring at 0.855 of that.
    const auto ringPoint = [&] (const char* key, float angle)
    {
        auto& knob = knobAt (panel, key);
        const auto slider = knob.getSlider().getBoundsInParent().toFloat() + knob.getPosition().toFloat() + panel.getPosition().toFloat();
        const auto radius = 0.8f * juce::jmin (slider.getWidth(), slider.getHeight()) / 2.0f - 2.0f;
        return pointOnCircle ({slider.getX() + slider.getWidth() / 2.0f, slider.getY() + 0.58f * slider.getHeight()}, 0.855f * radius, angle);
    };
    // The ring runs from 1.2 pi to 2.8 pi; staying 0.3 radians inside keeps the samples clear of
    // the arc's ends.
    const auto nearEnd = 2.8f * juce::MathConstants<float>::pi - 0.3f;
    const auto nearStart = 1.2f * juce::MathConstants<float>::pi + 0.3f;

    EXPECT_EQ (pixel (image, ringPoint ("Mix", nearEnd)), yellow);
    EXPECT_EQ (pixel (image, ringPoint ("Mix", nearStart)), yellow);
    // Threshold is full as well, because its default of 0 is the top of -60..0.
    EXPECT_EQ (pixel (image, ringPoint ("Threshold", nearEnd)), yellow);
    // With the skew of 0.25, 2 in 1..100 lies at (1 / 99) ^ 0.25, about 0.32 of the ring, far
    // short of this point.
    EXPECT_NE (pixel (image, ringPoint ("Ratio", nearEnd)), yellow);
    // The meter would begin at 0.56 of the width and 0.16 of the height. The panel sits at (1, 30)
    // in the image, so this samples a few pixels inside that corner.
    EXPECT_NE (pixel (image, {(int) (w * 0.56f) + 3 + 1, (int) (h * 0.16f) + 31 + 3}), juce::Colour (0xffcd5c5c));

    // Host automation moves the knob; nothing is written back and no listener hears of it.
    sliders.changes.clear();
    // Parameter 49 is Mix and 44 is Threshold in this store; the second value is given as text and
    // still has to be read as a number.
    host.setParameterValue (49, 42.0);
    EXPECT_EQ (knobAt (panel, "Mix").getSlider().getValue(), 42.0);
    host.setParameterValue (44, "-24");
    EXPECT_EQ (knobAt (panel, "Threshold").getSlider().getValue(), -24.0);
    sonaplex::test::pumpMessages (60);
    EXPECT_TRUE (sliders.changes.empty());
    EXPECT_TRUE (reports.reports.empty());
    EXPECT_EQ ((double) host.processor.getStore().getParameterValue (49).getValue(), 42.0);

    // A user's turn of a knob reaches the main view's slider listener with the control's ID.
    knobAt (panel, "Release").getSlider().setValue (250.0, juce::sendNotificationSync);
    // Sent synchronously, so no pumping is needed, and since the log was empty before, the single
    // entry belongs to this turn.
    ASSERT_EQ (sliders.changes.size(), 1u);
    EXPECT_EQ (sliders.changes[0].first, "release");
}
} // namespace vantric::test
