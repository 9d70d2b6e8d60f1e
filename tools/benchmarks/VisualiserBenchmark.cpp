// Visualiser figures: the model's work per frame (three point sets, smoothing and six meshes,
// no OpenGL) and the time of one whole 360 x 327 frame on the OpenGL context (the model, the
// six uploads and draws, and glFinish, so that a software renderer's work is counted).
// The frame figure needs an X display with OpenGL: run under xvfb-run (Mesa's llvmpipe).
#include <Source/Visualiser/OpenGlDrawer.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace juce
{
// JUCE's own loop step on Linux; runDispatchLoopUntil is compiled out without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int frameWidth = 360, frameHeight = 327;

// One host block of a -20 dBFS 1 kHz sine, as input and output.
std::vector<float> sineBlock (int length, int& phase)
{
    std::vector<float> block ((size_t) length);

    for (auto& x : block)
        x = 0.1f * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f / 48000.0f * (float) phase++);

    return block;
}

class BenchmarkWindow : public juce::Component
{
public:
    BenchmarkWindow()
        : drawer (context)
    {
        setOpaque (true);
        addAndMakeVisible (drawer);
        setBounds (0, 0, frameWidth, frameHeight);
        addToDesktop (0);
        setVisible (true);
    }

    ~BenchmarkWindow() override { removeFromDesktop(); }

    void resized() override { drawer.setBounds (getLocalBounds()); }

    juce::OpenGLContext context;
    OpenGlDrawer drawer;
};

std::unique_ptr<BenchmarkWindow> window;

void modelFrame (benchmark::State& state)
{
    VisualiserModel model;
    model.makeLayers();
    int phase = 0;

    for (int i = 0; i < 8; ++i)
    {
        const auto block = sineBlock (512, phase);
        model.pushData (block, block);
    }

    for (auto _ : state)
    {
        model.prepareFrame();
        benchmark::DoNotOptimize (model.getLayers().back().getVertices().data());
    }

    state.counters["vertices"] = 2.0 * (1440 + 4800 + 3072);
}

void renderFrame (benchmark::State& state)
{
    if (window == nullptr || !window->drawer.hasProgram())
    {
        state.SkipWithError ("needs an X display with OpenGL (run under xvfb-run)");
        return;
    }

    // The whole measurement runs on the context's thread between two of its own frames.
    window->context.executeOnGLThread ([&state] (juce::OpenGLContext&)
                                       {
                                           for (auto _ : state)
                                           {
                                               window->drawer.renderOpenGL();
                                               juce::gl::glFinish();
                                           } },
                                       true);

    state.counters["frames drawn"] = window->drawer.getNumFramesDrawn();
}

BENCHMARK (modelFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (renderFrame)->Unit (benchmark::kMillisecond)->UseRealTime();

// Brings the window's context up and feeds it a signal before the frame figure is taken.
void openWindow()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return;

    window = std::make_unique<BenchmarkWindow>();
    int phase = 0;

    for (int i = 0; i < 8; ++i)
    {
        const auto block = sineBlock (512, phase);
        window->drawer.pushData (block, block);
    }

    const auto end = juce::Time::getMillisecondCounterHiRes() + 20000.0;

    while (window->drawer.getNumFramesDrawn() < 5 && juce::Time::getMillisecondCounterHiRes() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    openWindow();

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    window.reset();
    return 0;
}
