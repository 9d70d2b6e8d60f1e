// One paint of the toolkit's knob (60 pixels, soft shading on and off) and fader (200 pixels),
// into an ARGB image as the software renderer paints a window. The value moves every paint, so
// the value-dependent parts are worked out each time; the size-dependent ones stay cached.
// Then one repaint each of a two-channel multichannel meter, a 30 x 200 meter column and a
// definition-built knob with two modulation rings, the levels and values moving every paint.

#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/controls/XmlMeterFlexMultiChannel.h>
#include <vesk_plugin/controls/XmlSliderVK.h>
#include <vesk_plugin/toolkit/Fader.h>
#include <vesk_plugin/toolkit/FlexibleMeter.h>
#include <vesk_plugin/toolkit/Knob.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
void knobPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    vesk::Knob knob;
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob.setRange (0.0, 1.0);
    auto style = knob.getStyle();
    style.softShading = state.range (0) != 0;
    knob.setStyle (style);
    knob.setSize (60, 60);

    juce::Image image (juce::Image::ARGB, 60, 60, true);
    int step = 0;

    for (auto _ : state)
    {
        knob.setValue ((step++ % 100) / 100.0, juce::dontSendNotification);
        juce::Graphics g (image);
        knob.paintEntireComponent (g, true);
    }

    state.SetLabel (style.softShading ? "soft shading" : "hard shading, cached drop shadow");
}
BENCHMARK (knobPaint)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);

void faderPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    vesk::Fader fader;
    fader.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    fader.setRange (0.0, 1.0);
    fader.setDoubleClickReturnValue (true, 0.75);
    fader.setSize (40, 200);

    juce::Image image (juce::Image::ARGB, 40, 200, true);
    int step = 0;

    for (auto _ : state)
    {
        fader.setValue ((step++ % 100) / 100.0, juce::dontSendNotification);
        juce::Graphics g (image);
        fader.paintEntireComponent (g, true);
    }
}
BENCHMARK (faderPaint)->Unit (benchmark::kMicrosecond);

/** A definition tree of its own ("definition" and "current" under one root) for a control. */
struct ControlTree
{
    explicit ControlTree (const juce::String& type)
    {
        root.appendChild (definitionNode, nullptr);
        root.appendChild (current, nullptr);
        object = std::make_unique<vesk::UiDefinition> (definitionNode, "bench", type);
    }

    vesk::ObjConfig makeConfig (vesk::MessageRouterProxy& proxy) const
    {
        vesk::ObjConfig config;
        config.router = &proxy;
        config.node = object->getObjectNode();
        config.path = "bench";
        return config;
    }

    juce::ValueTree root{"root"}, definitionNode{"definition"}, current{"current"};
    std::unique_ptr<vesk::UiDefinition> object;
};

void twoChannelMeterRepaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    vesk::MessageRouter router;
    vesk::MessageRouterProxy proxy (router);
    ControlTree tree ("flex_meter_multichannel");
    auto config = tree.makeConfig (proxy);
    vesk::XmlMeterFlexMultiChannel meter (config);
    meter.configure();
    meter.setSize (60, 200);

    juce::AudioBuffer<float> block (2, 256);
    juce::Image image (juce::Image::ARGB, 60, 200, true);
    int step = 0;

    for (auto _ : state)
    {
        block.clear();
        block.setSample (0, 10, (float) ((step % 50) / 50.0));
        block.setSample (1, 20, (float) (((step + 25) % 50) / 50.0));
        ++step;
        meter.receiveSnapshot ("output", &block);
        juce::Graphics g (image);
        meter.paintEntireComponent (g, true);
    }
}
BENCHMARK (twoChannelMeterRepaint)->Unit (benchmark::kMicrosecond);

void meterColumnRepaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    vesk::FlexibleMeter meter;
    meter.setSize (30, 200);

    juce::Image image (juce::Image::ARGB, 30, 200, true);
    int step = 0;

    for (auto _ : state)
    {
        meter.setInputLevel ((float) ((step++ % 50) / 50.0));
        juce::Graphics g (image);
        meter.paintEntireComponent (g, true);
    }
}
BENCHMARK (meterColumnRepaint)->Unit (benchmark::kMicrosecond);

void sliderWithTwoRingsRepaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    vesk::MessageRouter router;
    vesk::MessageRouterProxy proxy (router);
    ControlTree tree ("slider");
    auto mod = tree.current.getOrCreateChildWithName ("mod", nullptr);
    mod.setProperty ("mod_0_source", "LFO1", nullptr);
    mod.setProperty ("mod_1_source", "VEL", nullptr);
    mod.setProperty ("mod_0_amount", 0.5, nullptr);
    mod.setProperty ("mod_1_amount", -0.3, nullptr);

    auto attributes = tree.object->getObjectNode().getChildWithName ("attributes");
    for (const auto* key : {"mod_0_source", "mod_1_source", "mod_0_amount", "mod_1_amount"})
        attributes.getOrCreateChildWithName (key, nullptr).setProperty ("binding", juce::String ("/current/mod[") + key + "]", nullptr);

    auto config = tree.makeConfig (proxy);
    vesk::XmlSliderVK slider (config);
    slider.setSize (70, 90);
    slider.attachTo (nullptr);
    slider.setSize (70, 90);

    if (slider.getNumRings() != 2)
        state.SkipWithError ("the slider has no two rings");

    juce::Image image (juce::Image::ARGB, 70, 90, true);
    int step = 0;

    for (auto _ : state)
    {
        slider.getSlider().setValue ((step++ % 100) / 100.0, juce::dontSendNotification);
        juce::Graphics g (image);
        slider.paintEntireComponent (g, true);
    }
}
BENCHMARK (sliderWithTwoRingsRepaint)->Unit (benchmark::kMicrosecond);
} // namespace
