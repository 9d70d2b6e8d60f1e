#pragma once

#include "BlockPairing.h"
#include "OpenGlDrawer.h"

#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/toolkit/ObjConfig.h>

/** The visualiser's place in the editor: a black area holding the OpenGL drawer, which follows
    the processor's posts of its first input channel ("processorInputKey") and first output
    channel ("processorBufferKey") and hands each completed pair of blocks to the drawer. The
    main view shows and hides it; hiding closes the OpenGL context, showing makes a new one.

    The context draws into a native window of its own, which the window system stacks above
    everything the editor paints: a window over the editor (a pop-up, a dialog, a notice) would
    be covered wherever it overlaps the area, whatever the editor's stacking says. So the surface
    is up only while no visible component in front of the area overlaps it; the area checks that
    whenever it is shown and then every coverCheckIntervalMs, and the area stays black meanwhile.
    Message thread. Needs the construction context's router. */
class OscilloscopeArea : public juce::Component,
                         private juce::Timer
{
public:
    /** How often a shown area looks for a window over it. */
    static constexpr int coverCheckIntervalMs = 50;

    explicit OscilloscopeArea (const vesk::ObjConfig& context, OpenGlDrawer::FrameObserver observer = {});

    /** The drawer goes first (it detaches the context), then the context. */
    ~OscilloscopeArea() override;

    /** Opaque black. */
    void paint (juce::Graphics&) override;

    /** The drawer takes (0, 9, width, 320). */
    void resized() override;

    OpenGlDrawer& getDrawer() noexcept { return *drawer; }

    /** Whether the OpenGL surface is up (the drawer visible): the area is visible and nothing in
        front of it overlaps it. */
    bool isSurfaceShown() const noexcept { return isVisible() && drawer->isVisible(); }

    /** Whether a visible component drawn after this area, in its own window's hierarchy,
        overlaps the area. */
    bool isCovered() const;

    /** Shows or hides the surface as isCovered says; called on every check. */
    void updateSurface();

private:
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void timerCallback() override;

    juce::OpenGLContext context;
    std::unique_ptr<OpenGlDrawer> drawer;
    BlockPairing pairing;
    vesk::AutoMessageHandler<vesk::MessageRouterProxy> handler;

    JUCE_DECLARE_NON_COPYABLE (OscilloscopeArea)
};
