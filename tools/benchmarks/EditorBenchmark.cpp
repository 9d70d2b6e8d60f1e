// The plug-in's editor as a host opens it, with a library loaded on each of the four voices (four
// libraries of 40 sounds, as the library builder lays them out): the time from construction to
// the first paint, for the first editor of the process and for later ones, and a full repaint of
// the editor at 720 and at 1080 pixels wide into an ARGB image, as the software renderer paints
// a window (the visualiser's OpenGL area, which its own thread draws, paints black here).
// Goals: open under 150 ms the first time, under 60 ms again; a repaint under 6 ms.

#include <CommonSource/Audio/TessivDSP.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Editor/PluginEditor.h>
#include <Source/Editor/UIHolderViewport.h>
#include <Source/Panels/DynamicInputPanel.h>
#include <Source/Panels/TopPanel.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>
#include <Source/TopBar/XmlTopBar.h>
#include <Source/Visualiser/OscilloscopeArea.h>

#include "BenchmarkLibrary.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int numVoices = 4;
constexpr int soundsPerLibrary = 40;
constexpr int loadTimeoutMs = 120000;

void pumpPending()
{
    sonaplex::bench::pumpPending (256);
}

/** The processor with a library playing on every voice, in a temporary data home. */
struct LoadedPlugin
{
    juce::String prepare()
    {
        // Settings, logs and libraries all in the temporary home, never the user's.
        setenv ("XDG_DATA_HOME", home.folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.folder.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CACHE_HOME", home.folder.getChildFile ("cache").getFullPathName().toRawUTF8(), 1);

        for (int v = 0; v < numVoices; ++v)
        {
            const auto folder = getLibrariesFolder().getChildFile ("Bench Library " + juce::String (v + 1));

            if (const auto error = sonaplex::bench::makeSyntheticLibrary (home.folder, folder, soundsPerLibrary, 40, blockSize); error.isNotEmpty())
                return error;

            folders.add (folder);
        }

        processor = std::make_unique<Vesk_templateAudioProcessor>();
        processor->prepareToPlay (sampleRate, blockSize);

        auto customData = processor->getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);

        for (int v = 0; v < numVoices; ++v)
            customData.getOrCreateChildWithName (kLibraryDataTreeType + juce::String (v), nullptr)
                .setProperty (kLibraryPropertyIds[0], folders[v].getFullPathName(), nullptr);

        auto* engine = dynamic_cast<SonaplexProSubProcessor*> (processor->getSubProcessor());
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) loadTimeoutMs;

        for (;;)
        {
            block.clear();
            processor->processBlock (block, midi);
            pumpPending();

            auto playing = 0;

            for (int v = 0; v < numVoices; ++v)
                playing += engine->getVoice (v).getState() == sonaplex::audio::TessivDSP::playing ? 1 : 0;

            if (playing == numVoices)
                return {};

            if (juce::Time::getMillisecondCounter() > end)
                return "the four libraries did not load within " + juce::String (loadTimeoutMs / 1000) + " s";

            juce::Thread::sleep (2);
        }
    }

    ~LoadedPlugin()
    {
        processor.reset();
    }

    sonaplex::bench::TemporaryDataHome home{"editor_benchmark"};
    juce::Array<juce::File> folders;
    std::unique_ptr<Vesk_templateAudioProcessor> processor;
};

LoadedPlugin* plugin = nullptr;

std::unique_ptr<juce::AudioProcessorEditor> openAndPaint (juce::Image& image)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->processor->createEditorIfNeeded());
    juce::Graphics g (image);
    editor->paintEntireComponent (g, true);
    return editor;
}

// Construction to first paint; the editor's deletion is not timed.
void openEditors (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 720, 625, true);

    for (auto _ : state)
    {
        auto editor = openAndPaint (image);

        state.PauseTiming();
        editor.reset();
        pumpPending();
        state.ResumeTiming();
    }
}

// The first editor the process ever makes: fonts, artwork and look-and-feels are made here. One
// iteration by nature.
void openFirstEditor (benchmark::State& state)
{
    openEditors (state);
}
BENCHMARK (openFirstEditor)->Unit (benchmark::kMillisecond)->Iterations (1);

void openEditorAgain (benchmark::State& state)
{
    openEditors (state);
}
BENCHMARK (openEditorAgain)->Unit (benchmark::kMillisecond)->Iterations (20)->Repetitions (3)->ReportAggregatesOnly (true);

void repaint (benchmark::State& state, bool dynamicInputOpen)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->processor->createEditorIfNeeded());
    auto* main = dynamic_cast<vesk::TolvanePluginEditor*> (editor.get());
    UIHolderViewport* view = nullptr;

    for (const auto& control : main->getBuilder().getControls())
        if (auto* candidate = dynamic_cast<UIHolderViewport*> (control.get()))
            view = candidate;

    if (dynamicInputOpen)
        view->dynamicInputPanelToggled (true);

    const auto width = dynamicInputOpen ? 1080 : 720;

    if (editor->getWidth() != width)
    {
        state.SkipWithError ("the editor is not at the width asked for");
        return;
    }

    juce::Image image (juce::Image::ARGB, width, 625, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, 300));
    }

    view->dynamicInputPanelToggled (false);
    editor.reset();
    pumpPending();
}

void repaintAt720 (benchmark::State& state)
{
    repaint (state, false);
}
BENCHMARK (repaintAt720)->Unit (benchmark::kMillisecond)->MinTime (2.0);

void repaintAt1080 (benchmark::State& state)
{
    repaint (state, true);
}
BENCHMARK (repaintAt1080)->Unit (benchmark::kMillisecond)->MinTime (2.0);
// Where a repaint's time goes: each part of the editor at 720 wide painted on its own.
template <typename Part>
void repaintPart (benchmark::State& state)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->processor->createEditorIfNeeded());
    auto* main = dynamic_cast<vesk::TolvanePluginEditor*> (editor.get());
    UIHolderViewport* view = nullptr;
    Part* part = nullptr;

    for (const auto& control : main->getBuilder().getControls())
    {
        if (auto* candidate = dynamic_cast<UIHolderViewport*> (control.get()))
            view = candidate;

        if (auto* candidate = dynamic_cast<Part*> (control.get()))
            part = candidate;
    }

    if (part == nullptr && view != nullptr)
        for (auto* child : view->getChildren())
            if (auto* candidate = dynamic_cast<Part*> (child); candidate != nullptr && child->isVisible())
                part = candidate;

    if (part == nullptr || part->getWidth() <= 0 || part->getHeight() <= 0)
    {
        state.SkipWithError ("the part is not shown");
        return;
    }

    juce::Image image (juce::Image::ARGB, part->getWidth(), part->getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        part->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }

    editor.reset();
    pumpPending();
}
BENCHMARK_TEMPLATE (repaintPart, XmlTopBar)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK_TEMPLATE (repaintPart, TopPanel)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK_TEMPLATE (repaintPart, AudioControlsView)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK_TEMPLATE (repaintPart, LibraryViewTopBar)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK_TEMPLATE (repaintPart, OscilloscopeArea)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK_TEMPLATE (repaintPart, juce::TabbedComponent)->Unit (benchmark::kMillisecond)->MinTime (0.5);
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);

    {
        LoadedPlugin loaded;

        if (const auto error = loaded.prepare(); error.isNotEmpty())
        {
            std::cerr << "editor_benchmark: " << error << std::endl;
            return 1;
        }

        plugin = &loaded;
        benchmark::RunSpecifiedBenchmarks();
        plugin = nullptr;
    }

    benchmark::Shutdown();
    return 0;
}
