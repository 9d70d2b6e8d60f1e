// The pop-up windows' steady costs on the software renderer. One tick of the library loading
// overlay: the arc's step and a repaint of its 360 x 80 box (what the 5 ms timer asks for, drawn
// the way the renderer draws a repainted region into an ARGB image). One frame of the frame's
// fade-in: the missing-database window in its 720 x 625 frame at a new opacity, painted whole
// through a transparency layer as the renderer composites a translucent component. Goal: under
// 0.3 ms each, so the 200 Hz tick costs under 6 % of one core.

#include <Source/Constants/AppMessageId.h>
#include <Source/Default Windows/XciMissingDatabaseWindow.h>
#include <Source/Default Windows/XciSonaplexProLibraryLoadingDialog.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
struct Editor
{
    Editor()
        : proxy (router)
    {
        config.router = &proxy;
        root.setSize (720, 625);
    }

    vesk::MessageRouter router;
    vesk::MessageRouterProxy proxy;
    vesk::ObjConfig config;
    juce::Component root;
};

void loadingOverlayTick (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Editor editor;
    XciSonaplexProLibraryLoadingDialog dialog (editor.config);
    editor.root.addChildComponent (dialog);
    dialog.setBounds (0, 100, 720, 525);
    editor.router.sendMessage ({AppMessageId::libraryLoading, true});

    const auto panel = dialog.getPanelBounds();
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);

    for (auto _ : state)
    {
        dialog.timerCallback();
        juce::Graphics g (image);
        g.setOrigin (-panel.getPosition());
        dialog.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }

    dialog.stopTimer();
}
BENCHMARK (loadingOverlayTick)->Unit (benchmark::kMicrosecond);

void frameFadeStep (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Editor editor;
    XciMissingDatabaseWindow window (editor.config);
    auto& frame = window.getFrame();
    editor.root.addChildComponent (frame);
    frame.setBounds (editor.root.getLocalBounds());
    editor.router.sendMessage ({AppMessageId::showMissingDatabase, 2});

    juce::Image image (juce::Image::ARGB, 720, 625, true);
    int step = 0;

    for (auto _ : state)
    {
        // The animator's next opacity on the way from 0 to 1, then the repaint it causes.
        step = (step + 1) % 9;
        frame.setAlpha ((float) (step + 1) / 10.0f);
        juce::Graphics g (image);
        editor.root.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (300, 300));
    }
}
BENCHMARK (frameFadeStep)->Unit (benchmark::kMicrosecond);
} // namespace
