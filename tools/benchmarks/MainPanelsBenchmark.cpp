// The editor's main panels on the plug-in's own store, painted into ARGB images as the software
// renderer paints a window: one step of a drag on the XY pad (the two parameter writes through
// the store to the host parameters, then the 360 x 366 view repainted), one repaint of a
// 115-pixel encoder whose value moves, and one repaint of the 360 x 525 dynamic-input panel.

#include <Source/Panels/DynamicInputPanel.h>
#include <Source/Panels/TessivRotaryEncoder.h>
#include <Source/Panels/XYPadControlsView.h>
#include <Source/PluginProcessor.h>
#include <vesk_core/messaging/AudioStreamListenerManager.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/store/Store.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
/** The processor and the services an editor hands its panels. */
struct PluginServices
{
    PluginServices()
        : proxy (processor.getRouter())
        , streams (processor.getAudioStreams())
    {
        config.router = &proxy;
        config.store = &processor.getStore();
        config.processor = &processor;
        config.targets = &processor.getTargets();
        config.streams = &streams;
        config.path = "ui_holder_viewport";

        for (auto object : processor.getStore().getDefinition())
            if (object.getProperty ("name").toString() == "ui_holder_viewport")
                config.node = object;
    }

    Vesk_templateAudioProcessor processor;
    vesk::MessageRouterProxy proxy;
    vesk::AudioStreamListenerManager streams;
    vesk::ObjConfig config;
};

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, true);
}

void padDragStep (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    PluginServices services;
    XYPadControlsView view (services.config);
    view.configure();
    view.setBounds (0, 0, 360, 366);
    auto& pad = view.getPad();

    // The drag's positions, prepared outside the timing: a circle across the pad.
    std::vector<juce::MouseEvent> steps;
    for (int i = 0; i < 64; ++i)
    {
        const auto angle = juce::MathConstants<float>::twoPi * (float) i / 64.0f;
        steps.push_back (mouseAt (pad, {149.0f + 120.0f * std::cos (angle), 149.0f + 120.0f * std::sin (angle)}));
    }

    juce::Image image (juce::Image::ARGB, 360, 366, true);
    size_t step = 0;
    pad.mouseDown (steps[0]);

    for (auto _ : state)
    {
        pad.mouseDrag (steps[step++ % steps.size()]);
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
    }

    benchmark::DoNotOptimize (services.processor.getParameters()[10]->getValue());
}
BENCHMARK (padDragStep)->Unit (benchmark::kMicrosecond);

void encoderRepaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    PluginServices services;
    TessivRotaryEncoder encoder (services.config, "MasterDryWet", 100.0f, "%", 0, 0.01f, -1);
    encoder.setBounds (0, 0, 115, 115);

    juce::Image image (juce::Image::ARGB, 115, 115, true);
    int step = 0;

    for (auto _ : state)
    {
        encoder.getSlider().setValue ((step++ % 100) / 100.0, juce::dontSendNotification);
        encoder.updateValueLabel();
        juce::Graphics g (image);
        encoder.paintEntireComponent (g, true);
    }
}
BENCHMARK (encoderRepaint)->Unit (benchmark::kMicrosecond);

void sidePanelRepaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    PluginServices services;
    DynamicInputPanel panel (services.config);
    panel.setBounds (0, 0, 360, 525);
    panel.configure();

    juce::Image image (juce::Image::ARGB, 360, 525, true);
    int step = 0;

    for (auto _ : state)
    {
        panel.getSlider (2).setValue ((step++ % 100) / 100.0, juce::dontSendNotification);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
    }
}
BENCHMARK (sidePanelRepaint)->Unit (benchmark::kMicrosecond);
} // namespace
