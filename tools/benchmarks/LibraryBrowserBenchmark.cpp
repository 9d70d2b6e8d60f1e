// The library list over 1,000 library folders: building the four lists of the editor's four
// voices, one keystroke of the search filter, and one repaint of the visible part of a list (a
// 350 x 300 viewport over it, as the library view shows it) into an ARGB image, as the software
// renderer paints a window. Goals: the four lists in under 300 ms, a keystroke and a repaint each
// under 4 ms (a quarter of a 60 fps frame).
//
// The sample browser over one library of 10,000 sounds: a selection in the library view up to a
// listed and painted 360 x 486 browser (the database read, 10,000 rows, the store's writes, and
// the first sound, a 10-second stereo WAV, read into the range editor and drawn), one search
// keystroke in the browser, and one repaint of the browser scrolled down by one row.
// Goals: under 150 ms, under 4 ms and under 4 ms.

#include <Source/Constants/LibraryFolders.h>
#include <Source/LibraryBrowser/LibraryList.h>
#include <Source/LibraryBrowser/LibraryViewUIComponent.h>
#include <vesk_core/messaging/JobFifo.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/store/StoreDefinitionInitalizer.h>

#include <ArtworkTable.h>
#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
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

constexpr int numSounds = 10000;

/** One library of 10,000 sounds (a database made by sqlite3) below a temporary libraries root
    that the plug-in's folders point at. Listing needs no sound files; only the first sound in
    the list's order exists, as the one an opened browser selects and shows. */
struct LargeLibrary
{
    LargeLibrary()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("library_browser_benchmark_sounds", {}))
    {
        // The view reads the root from the platform folders.
        setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        library = getLibrariesFolder().getChildFile (name);
        const auto database = library.getChildFile ("Clustering/44100/Clustered_44100_256.db");
        database.getParentDirectory().createDirectory();

        juce::MemoryOutputStream sql;
        sql << ("BEGIN;CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT, filename TEXT, fileURL TEXT);"
                "CREATE TABLE AllTablesSC (ID INT, name INT, x REAL, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT);");
        const juce::StringArray words{"door", "glass", "metal", "rain", "snare", "wind", "wood", "brass", "choir", "hum"};

        juce::StringArray names;

        for (int i = 1; i <= numSounds; ++i)
        {
            const auto id = juce::String (i);
            names.add (words[i % 10] + "_" + words[(i / 10) % 10] + "_" + id + ".wav");
            sql << "INSERT INTO hashcodeTOfilename VALUES (" << id << "," << id << ",'" << names.strings.getLast() << "','');"
                << "INSERT INTO AllTablesSC (ID, name) VALUES (" << id << "," << id << ");";
        }

        sql << "COMMIT;";
        const auto script = folder.getChildFile ("rows.sql");
        script.replaceWithText (sql.toString());
        juce::ChildProcess sqlite;
        if (sqlite.start (juce::StringArray{"sqlite3", database.getFullPathName(), ".read " + script.getFullPathName()}, 0))
            sqlite.waitForProcessToFinish (60000);

        names.sort (true);
        const auto sounds = folder.getChildFile ("sounds");
        sounds.createDirectory();
        writeSound (sounds.getChildFile (names[0]));
        library.getChildFile ("NewSamplesPath.txt").replaceWithText (sounds.getFullPathName());
    }

    /** Ten seconds of a stereo 44,100 Hz 16-bit sine sweep. */
    static void writeSound (const juce::File& file)
    {
        juce::AudioBuffer<float> sound (2, 441000);
        for (int i = 0; i < sound.getNumSamples(); ++i)
        {
            const auto t = (double) i / 44100.0;
            sound.setSample (0, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * (100.0 + 50.0 * t) * t)));
            sound.setSample (1, i, (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t)));
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (sound, 0, sound.getNumSamples());
    }

    ~LargeLibrary() { folder.deleteRecursively(); }

    const juce::String name{"Ten Thousand"};
    juce::File folder, library;
};

/** A store, router and proxy as the editor gives its panels. */
struct EditorWithStore
{
    struct NoDefinition : vesk::StoreDefinitionInitalizer
    {
        void initialise (vesk::Store&) override {}
    };

    EditorWithStore()
        : jobs (1 << 20)
        , store (std::make_unique<NoDefinition>(), jobs)
        , proxy (router)
    {
        config.router = &proxy;
        config.store = &store;
    }

    vesk::JobFifo jobs;
    vesk::Store store;
    vesk::MessageRouter router;
    vesk::MessageRouterProxy proxy;
    vesk::ObjConfig config;
};

void sendRate (vesk::MessageRouter& router)
{
    router.sendMessage ({router.getMessageId ("prepareToPlayData"), 44100.0});
}

void largeLibrarySelection (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const LargeLibrary library;
    EditorWithStore editor;
    juce::Image image (juce::Image::ARGB, 360, 486, true);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto view = std::make_unique<LibraryViewUIComponent> (editor.config, 0);
        view->setSize (360, 486);
        sendRate (editor.router);
        state.ResumeTiming();

        view->librarySelected (library.name);
        view->openLibrary (library.name);
        juce::Graphics g (image);
        view->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (view->getFileBrowser().getNumberOfSounds());

        state.PauseTiming();
        if (view->getFileBrowser().getNumberOfSounds() != numSounds)
            state.SkipWithError ("the library was not listed");
        if (view->getFileBrowser().getWaveformEditor().getNumSamples() != 441000)
            state.SkipWithError ("the first sound was not shown");
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (largeLibrarySelection)->Unit (benchmark::kMillisecond)->Iterations (10);

// The same with the sound names already read: the list keeps what it read per database, so a
// second selection of the library (or a reload) rebuilds the rows without a query.
void largeLibraryReselection (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const LargeLibrary library;
    EditorWithStore editor;
    LibraryViewUIComponent view (editor.config, 0);
    view.setSize (360, 486);
    sendRate (editor.router);
    view.librarySelected (library.name);
    juce::Image image (juce::Image::ARGB, 360, 486, true);

    for (auto _ : state)
    {
        view.librarySelected (library.name);
        view.openLibrary (library.name);
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (view.getFileBrowser().getNumberOfSounds());
    }
}
BENCHMARK (largeLibraryReselection)->Unit (benchmark::kMillisecond);

/** A view with the large library open in its browser. */
struct OpenLargeLibrary
{
    OpenLargeLibrary()
        : view (editor.config, 0)
    {
        view.setSize (360, 486);
        sendRate (editor.router);
        view.librarySelected (library.name);
        view.openLibrary (library.name);
    }

    const LargeLibrary library;
    EditorWithStore editor;
    LibraryViewUIComponent view;
};

void largeLibrarySearchKeystroke (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    OpenLargeLibrary open;
    auto& band = open.view.getFileBrowser().getSearchBar();
    const juce::StringArray typed{"g", "gl", "gla", "glas", "glass", "glass_", "glass_w", "glass_wo"};
    int step = 0;

    for (auto _ : state)
    {
        band.getSearchField().setText (typed[step++ % typed.size()], false);
        band.textEditorTextChanged (band.getSearchField());
        benchmark::DoNotOptimize (open.view.getFileBrowser().getSoundList().getNumShownRows());
    }
}
BENCHMARK (largeLibrarySearchKeystroke)->Unit (benchmark::kMicrosecond);

void largeLibraryScrollRepaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    OpenLargeLibrary open;
    auto& viewport = open.view.getFileBrowser().getListViewport();
    juce::Image image (juce::Image::ARGB, 360, 486, true);
    int row = 0;

    for (auto _ : state)
    {
        viewport.setViewPosition (0, 35 * (++row % 500));
        juce::Graphics g (image);
        open.view.getFileBrowser().paintEntireComponent (g, true);
    }
}
BENCHMARK (largeLibraryScrollRepaint)->Unit (benchmark::kMicrosecond);
} // namespace
