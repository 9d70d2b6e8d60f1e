#pragma once

#include <ToolkitTestSupport.h>

#include <vantric/ui/VantricAudioEffectUI.h>
#include <vantric/ui/WaveformViewer.h>

#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>

#include <functional>
#include <vector>

namespace vantric::test
{
/** A real processor whose store holds one object "panel" (whose attributes the test binds) and
    the editor's services to build panels on it. */
class PanelHost
{
public:
    /** Writes the object "panel" and lets the test describe its attributes. */
    explicit PanelHost (std::function<void (vesk::UiDefinition& panel)> describe = {});
    /** A host on a definition the test writes itself (for example the plug-in's own). */
    explicit PanelHost (std::function<void (vesk::Store&)> writeDefinition, bool);

    /** The construction context of a definition object (by name, at the top of the definition). */
    vesk::ObjConfig configFor (const juce::String& objectName = "panel");
    /** Host parameter n's store value, through the store's own node. */
    void setParameterValue (int n, const juce::var& value);

    vesk::test::EngineLog log;
    vesk::test::ToolkitTestProcessor processor;
    vesk::test::EditorServices services;
};

/** A context without a store: a router of its own and a definition object on a tree of its own. */
class DetachedContext
{
public:
    DetachedContext();
    vesk::ObjConfig config;
    vesk::MessageRouter router;
    vesk::MessageRouterProxy proxy{router};
    juce::ValueTree root{"store"};
};

/** Every slider-listener call, by component ID. */
struct SliderLog : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider* slider) override { changes.push_back ({slider->getComponentID(), slider->getValue()}); }
    std::vector<std::pair<juce::String, double>> changes;
};

/** Every report of a panel, in order. */
struct ParameterLog : VantricAudioEffectUI::Listener
{
    struct Report
    {
        int band;
        juce::String name;
        float value;
    };

    void parameterChanged (juce::String name, float value) override { reports.push_back ({-1, name, value}); }
    void bandParameterChanged (int band, juce::String name, float value) override { reports.push_back ({band, name, value}); }
    std::vector<Report> reports;
};

/** A mouse event on a component at a position (pressed at downPosition, by default the same). */
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers = {}, juce::Point<float> downPosition = {-1.0f, -1.0f});

/** The point at an angle (JUCE's rotary convention: 0 at twelve o'clock, clockwise) and a radius
    from a centre. */
juce::Point<int> pointOnCircle (juce::Point<float> centre, float radius, float angle);

/** Makes a sound with sox's synthesiser: rate 48 kHz, 16 bits, the channel count and length
    given, a sine per channel (440 Hz, then 660 Hz) at amplitude 0.5; the format follows the
    extension. */
juce::File makeSineFile (const juce::File& folder, const juce::String& name, int channels, double seconds);

/** Runs the message loop until the viewer has taken in the overview of the last sound it opened
    (at most a minute); returns whether it has. */
bool waitForOverview (WaveformViewer& viewer);

/** The samples sox decodes from a file, per channel, as 32-bit floats. */
std::vector<std::vector<float>> decodeWithSox (const juce::File& file);

using vesk::test::paintToImage;

/** The rendered colour of a pixel. */
juce::Colour pixel (const juce::Image& image, juce::Point<int> p);
} // namespace vantric::test
