/*
 * Feeds audio blocks to the OpenGL drawer and takes its surface down whenever something lies over
 * the area. Router messages go through the pairing to the drawer's pushData. Visibility changes,
 * hierarchy changes and the timer all end in updateSurface, the one place that shows or hides the
 * drawer after construction.
 */
#include "OscilloscopeArea.h"

#include <vesk_plugin/ui/ComponentsInFront.h>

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
    // The timer goes first because its callback dereferences the drawer, which is null after the
    // reset.
    stopTimer();
    drawer.reset();
}

void OscilloscopeArea::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void OscilloscopeArea::resized()
{
    // Only the width follows the area: 600 wide gives rows 9 to 328 across all 600 columns,
    // whatever the area's height.
    drawer->setBounds (0, 9, getWidth(), 320);
}

bool OscilloscopeArea::isCovered() const
{
    return vesk::isCoveredInItsWindow (*this);
}

void OscilloscopeArea::updateSurface()
{
    // Hidden, the drawer detaches the context (its native window goes); shown, it attaches anew.
    const auto shouldShow = isVisible() && !isCovered();

    if (drawer->isVisible() != shouldShow)
        drawer->setVisible (shouldShow);
}

void OscilloscopeArea::visibilityChanged()
{
    // Before the context's watcher hears of it: a surface shown under a window would cover it
    // until the next check.
    updateSurface();

    // No callback here reports another component moving in front, so a shown area polls; a hidden
    // one has already dropped its surface above.
    if (isVisible())
        startTimer (coverCheckIntervalMs);
    else
        stopTimer();
}

void OscilloscopeArea::parentHierarchyChanged()
{
    updateSurface();
}

void OscilloscopeArea::timerCallback()
{
    updateSurface();
}
