// One paint of the toolkit's knob (60 pixels, soft shading on and off) and fader (200 pixels),
// into an ARGB image as the software renderer paints a window. The value moves every paint, so
// the value-dependent parts are worked out each time; the size-dependent ones stay cached.

#include <vesk_plugin/toolkit/Fader.h>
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
} // namespace
