#pragma once

#include "VisualiserModel.h"

#include <vesk_core/messaging/ProcessEnd.h>

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The visualiser's OpenGL surface: the component its context renders into. Every frame it
    turns the newest sample pairs into the three point sets, smooths them and draws the six ring
    layers as triangle meshes with one shader program, in a fixed perspective view. Without a
    linked program the surface stays black.

    Threads: construction, pushData and the component on the message thread; the renderer
    callbacks on the context's rendering thread (its closing on the message thread when JUCE
    detaches the context there). When the host ends its process with the editor open, the
    rendering thread renders no more before the statics it draws with (JUCE's, the driver's) are
    destroyed: on the message thread the end detaches the context, as the editor's closing would,
    which waits for the rendering thread to leave its frame or its setting up. Not when the X
    server has gone: the rendering thread may then wait for the ending thread (Xlib ends the
    process from the thread that met the lost connection, holding the display's lock) or itself
    be calling exit(). Then, and on any other thread, the end wakes the rendering thread, which
    stops for good at its next frame; the end waits for that within its bound. */
class OpenGlDrawer : public juce::Component,
                     public juce::OpenGLRenderer,
                     private vesk::ProcessEnd::Stopper
{
public:
    /** Called on the rendering thread after each frame's model is ready (tests and tools). */
    using FrameObserver = std::function<void (const VisualiserModel&)>;

    /** The texts of the program's two shaders. */
    struct ShaderTexts
    {
        juce::String vertex, fragment;
    };

    /** The visualiser's own shaders. */
    static ShaderTexts getVisualiserShaders();

    /** Sets the context up (this renderer, multisampling, the pixel format Mesa offers,
        continuous repainting), attaches it and keeps the observer and the shader texts. */
    explicit OpenGlDrawer (juce::OpenGLContext& context, FrameObserver observer = {}, ShaderTexts shaders = getVisualiserShaders());

    /** Detaches the context and clears its renderer. */
    ~OpenGlDrawer() override;

    /** Message thread: one block of each kind from the same host block. */
    void pushData (std::vector<float> input, std::vector<float> output);

    /** Draws nothing: the context draws the surface. */
    void paint (juce::Graphics&) override {}
    void resized() override;
    /** Once shown, as JUCE attaches the context (and the driver comes up): see ProcessEnd::watch. */
    void visibilityChanged() override;
    /** As visibilityChanged. */
    void parentHierarchyChanged() override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    /** The ring of pairs handed over so far; a further reader (tests, tools) copies from it as
        the renderer does. */
    const SampleRing& getRing() const noexcept { return model.getRing(); }

    /** Contexts created so far. */
    int getNumContextsCreated() const noexcept { return contextsCreated.load(); }
    /** Frames rendered so far. */
    int getNumFramesRendered() const noexcept { return framesRendered.load(); }
    /** Frames that drew the rings (a program was linked). */
    int getNumFramesDrawn() const noexcept { return framesDrawn.load(); }
    /** Whether the current context has a linked program with every uniform. */
    bool hasProgram() const noexcept { return programReady.load(); }

    /** The vertex and fragment texts as this context compiles them: JUCE's translation to the
        context's GLSL, whose own version line replaces the text's. */
    static std::pair<juce::String, juce::String> translateShaders (const juce::String& vertex, const juce::String& fragment);

private:
    struct GlResources;

    bool buildProgram (const juce::String& vertex, const juce::String& fragment);
    void drawLayers();
    void stopAtEnd() override;
    void watchTheEndOnceShown();

    juce::OpenGLContext& context;
    VisualiserModel model;
    const FrameObserver observer;
    const ShaderTexts shaders;
    std::unique_ptr<GlResources> gl;

    // The size, written by the message thread, read by the rendering thread.
    std::atomic<int> width{0}, height{0};

    std::atomic<int> contextsCreated{0}, framesRendered{0}, framesDrawn{0};
    std::atomic<bool> programReady{false};
    // Set as the process's end begins: the next frame does not start.
    std::atomic<bool> isEnding{false};

    // Held by the rendering thread from one frame to the next while the context lives: the
    // process's end waits for it (vesk::ProcessEnd).
    vesk::ProcessEnd::Hold frameHold;

    JUCE_DECLARE_NON_COPYABLE (OpenGlDrawer)
};
