// The preset manager over 10,000 presets in 500 folders of the user presets root: opening it (the
// panes built on the first root, which lists all 10,000, and their first paint into an ARGB image
// as the software renderer paints a window), one refresh (the list again and the tree rebuilt),
// and selecting a folder of 1,000 presets. Goals: under 300 ms, 200 ms and 50 ms.

#include <Source/Default Windows/PresetManagerListView.h>
#include <Source/PluginProcessor.h>
#include <vesk_plugin/presets/ConfigurationTargetList.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>

namespace
{
constexpr int numFolders = 500;
constexpr int numPresets = 10000;
constexpr int bigFolderPresets = 1000;

/** A home of its own (the presets live in its XDG folders), the plug-in's processor and a
    library of 10,000 small presets: 1,000 in "Big", the rest spread over 499 folders and the root. */
struct PresetLibrary
{
    PresetLibrary()
        : home (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("preset_manager_benchmark", {}))
    {
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);

        processor = std::make_unique<Vesk_templateAudioProcessor>();
        auto* target = processor->getTargets().findByInstanceTag ("plugin_presets");
        juce::ValueTree state;
        target->getDataFromPlugin (state);
        const auto text = target->createPresetText (state);

        root = target->getSuperRoot()->getChild ("main");
        const auto rootFolder = juce::File (root->getLocation());
        const juce::StringArray words{"Air", "Bass", "Choir", "Drone", "Echo", "Fuzz", "Glass", "Hum", "Ice", "Jet"};
        auto written = 0;

        const auto write = [&] (const juce::File& folder, int count)
        {
            folder.createDirectory();

            for (int i = 0; i < count && written < numPresets; ++i, ++written)
                folder.getChildFile (words[written % 10] + " " + juce::String (written) + ".preset").replaceWithText (text);
        };

        write (rootFolder.getChildFile ("Big"), bigFolderPresets);
        const auto perFolder = (numPresets - bigFolderPresets) / (numFolders - 1);

        for (int f = 1; f < numFolders; ++f)
            write (rootFolder.getChildFile (words[f % 10] + " Folder " + juce::String (f)), perFolder);

        write (rootFolder, numPresets - written);
        big = root->getChild ("Big");
    }

    ~PresetLibrary()
    {
        processor.reset();
        home.deleteRecursively();
    }

    vesk::ConfigurationTarget& target() { return *processor->getTargets().findByInstanceTag ("plugin_presets"); }

    juce::File home;
    std::unique_ptr<Vesk_templateAudioProcessor> processor;
    vesk::LibraryFile::Ptr root, big;
};

PresetLibrary& library()
{
    // JUCE stays up until the library (made after it, so destroyed before it) has gone.
    static juce::ScopedJuceInitialiser_GUI gui;
    static PresetLibrary instance;
    return instance;
}

/** The panes at the size the frame gives them in a 720 x 625 editor. */
std::unique_ptr<PresetManagerListView> openPanes()
{
    auto& lib = library();
    auto panes = std::make_unique<PresetManagerListView> (lib.target(), lib.processor->getRouter(), 16.0f);
    panes->setBounds (0, 0, 656, 474);
    return panes;
}

void paint (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
}

void BM_OpenToFirstPaint (benchmark::State& state)
{
    library();

    for (auto _ : state)
    {
        auto panes = openPanes();
        paint (*panes);
        benchmark::DoNotOptimize (panes->getFiles().size());
    }

    state.counters["presets listed"] = (double) openPanes()->getFiles().size();
}

void BM_Refresh (benchmark::State& state)
{
    auto panes = openPanes();

    for (auto _ : state)
        panes->refresh();

    state.counters["presets listed"] = (double) panes->getFiles().size();
}

void BM_SelectFolderOfAThousand (benchmark::State& state)
{
    auto panes = openPanes();
    auto& lib = library();

    for (auto _ : state)
    {
        state.PauseTiming();
        panes->setFolder (lib.root);
        state.ResumeTiming();
        panes->setFolder (lib.big);
        paint (*panes);
    }

    state.counters["presets listed"] = (double) panes->getFiles().size();
}
} // namespace

BENCHMARK (BM_OpenToFirstPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Refresh)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SelectFolderOfAThousand)->Unit (benchmark::kMillisecond);
