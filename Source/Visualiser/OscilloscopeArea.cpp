#include "OscilloscopeArea.h"

namespace
{
vesk::MessageRouterProxy& proxyOf (const vesk::ObjConfig& context)
{
    jassert (context.router != nullptr);
    return *context.router;
}
} // namespace

OscilloscopeArea::OscilloscopeArea (const vesk::ObjConfig& objConfig, OpenGlDrawer::FrameObserver observer)
    : drawer (std::make_unique<OpenGlDrawer> (context, std::move (observer)))
    , pairing ([this] (const std::vector<float>& input, const std::vector<float>& output)
               { drawer->pushData (input, output); })
    , handler (proxyOf (objConfig))
{
    JUCE_ASSERT_MESSAGE_THREAD
    setOpaque (true);

    handler.addHandler ("processorInputKey", [this] (const vesk::Msg& message)
                        { pairing.inputArrived (message.value); });
    handler.addHandler ("processorBufferKey", [this] (const vesk::Msg& message)
                        { pairing.outputArrived (message.value); });

    addAndMakeVisible (*drawer);
}

OscilloscopeArea::~OscilloscopeArea()
{
    drawer.reset();
}

void OscilloscopeArea::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void OscilloscopeArea::resized()
{
    drawer->setBounds (0, 9, getWidth(), 320);
}
