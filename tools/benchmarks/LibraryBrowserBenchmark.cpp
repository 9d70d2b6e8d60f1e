// The library list over 1,000 library folders: building the four lists of the editor's four
// voices, one keystroke of the search filter, and one repaint of the visible part of a list (a
// 350 x 300 viewport over it, as the library view shows it) into an ARGB image, as the software
// renderer paints a window. Goals: the four lists in under 300 ms, a keystroke and a repaint each
// under 4 ms (a quarter of a 60 fps frame).

#include <Source/LibraryBrowser/LibraryList.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>

#include <ArtworkTable.h>
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace
{
constexpr int numLibraries = 1000;

/** 1,000 library folders and the installed thumbnails under a temporary folder. */
struct LibraryFolders
{
    LibraryFolders()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("library_browser_benchmark", {}))
    {
        root = folder.getChildFile ("Sonaplex Libraries");
        thumbnails = folder.getChildFile ("Thumbnails");
        thumbnails.createDirectory();
        const juce::StringArray words{"Amber", "Dust", "Field", "Glass", "Iron", "Kiln", "Moss", "Rust", "Tide", "Vapour"};

        for (int i = 0; i < numLibraries; ++i)
            root.getChildFile (words[i % 10] + " " + words[(i / 10) % 10] + " " + juce::String (i)).createDirectory();

        for (const auto& row : sonaplex::artwork::getArtworkRows())
            if (row.group == "thumbnails")
                sonaplex::artwork::writeArtwork (row, thumbnails);
    }

    ~LibraryFolders() { folder.deleteRecursively(); }

    LibraryList::Folders folders() const { return {root, thumbnails, folder.getChildFile ("none.txt")}; }

    juce::File folder, root, thumbnails;
};

struct Editor
{
    Editor()
        : proxy (router)
    {
        config.router = &proxy;
    }

    vesk::MessageRouter router;
    vesk::MessageRouterProxy proxy;
    vesk::ObjConfig config;
};

void fourListsConstruction (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const LibraryFolders libraries;
    Editor editor;

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<LibraryList>> lists;
        for (int voice = 0; voice < 4; ++voice)
            lists.push_back (std::make_unique<LibraryList> (editor.config, voice, libraries.folders()));
        benchmark::DoNotOptimize (lists.back()->getNumTiles());

        state.PauseTiming();
        lists.clear();
        state.ResumeTiming();
    }
}
BENCHMARK (fourListsConstruction)->Unit (benchmark::kMillisecond);

void filterKeystroke (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const LibraryFolders libraries;
    Editor editor;
    LibraryList list (editor.config, 0, libraries.folders());
    list.setSize (340, list.getContentHeight());
    const juce::StringArray typed{"g", "gl", "gla", "glas", "glass", "glass ", "glass m", "glass mo"};
    int step = 0;

    for (auto _ : state)
    {
        list.setFilterText (typed[step++ % typed.size()]);
        benchmark::DoNotOptimize (list.getVisibleCount());
    }
}
BENCHMARK (filterKeystroke)->Unit (benchmark::kMicrosecond);

void visibleRepaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const LibraryFolders libraries;
    Editor editor;
    LibraryList list (editor.config, 0, libraries.folders());
    juce::Viewport viewport;
    viewport.setViewedComponent (&list, false);
    viewport.setBounds (0, 0, 350, 300);
    list.setSize (340, list.getContentHeight());
    list.selectLibrary (list.getTile (3)->getButtonText());
    list.resized();
    viewport.setViewPosition (0, 67 * 2);

    juce::Image image (juce::Image::ARGB, 350, 300, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        viewport.paintEntireComponent (g, true);
    }
}
BENCHMARK (visibleRepaint)->Unit (benchmark::kMicrosecond);
} // namespace
