#pragma once

#include "BlockPairing.h"
#include "OpenGlDrawer.h"

#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/toolkit/ObjConfig.h>

/** The visualiser's place in the editor: a black area holding the OpenGL drawer, which follows
    the processor's posts of its first input channel ("processorInputKey") and first output
    channel ("processorBufferKey") and hands each completed pair of blocks to the drawer. The
    main view shows and hides it; hiding closes the OpenGL context, showing makes a new one.
    Message thread. Needs the construction context's router. */
class OscilloscopeArea : public juce::Component
{
public:
    explicit OscilloscopeArea (const vesk::ObjConfig& context, OpenGlDrawer::FrameObserver observer = {});

    /** The drawer goes first (it detaches the context), then the context. */
    ~OscilloscopeArea() override;

    /** Opaque black. */
    void paint (juce::Graphics&) override;

    /** The drawer takes (0, 9, width, 320). */
    void resized() override;

    OpenGlDrawer& getDrawer() noexcept { return *drawer; }

private:
    juce::OpenGLContext context;
    std::unique_ptr<OpenGlDrawer> drawer;
    BlockPairing pairing;
    vesk::AutoMessageHandler<vesk::MessageRouterProxy> handler;

    JUCE_DECLARE_NON_COPYABLE (OscilloscopeArea)
};
