// Showing a sound in the waveform range editor (the viewer's read and the editor's read of
// the same file) for stereo 48 kHz WAVs of 10 s, 1 min and 10 min, beside sox decoding each
// file to nothing in the same run; and one repaint of the 360-pixel editor, with the
// thumbnail's drawing cache kept (a plain repaint) and with it refilled (a new width).
// Goals: showing within 2x of sox, a repaint under 1 ms whatever the length. A first show also
// writes every byte the editor keeps into fresh memory, measured on its own beside it.

#include <vantric/ui/WaveformViewerAndEditor.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>

namespace
{
/** The benchmark's sounds, made once by sox in a temporary folder removed at exit. */
class Sounds
{
public:
    static const juce::File& get (int seconds)
    {
        static Sounds sounds;
        return sounds.fileFor (seconds);
    }

private:
    Sounds()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("effect_panels_benchmark", {}))
    {
        folder.createDirectory();
    }

    ~Sounds() { folder.deleteRecursively(); }

    const juce::File& fileFor (int seconds)
    {
        auto& file = files[seconds];

        if (file == juce::File())
        {
            file = folder.getChildFile (juce::String (seconds) + " s stereo.wav");
            juce::ChildProcess sox;

            if (!sox.start (juce::StringArray{"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", file.getFullPathName(), "synth", juce::String (seconds), "sine", "440", "sine", "660", "vol", "0.5"}, 0)
                || !sox.waitForProcessToFinish (300000) || sox.getExitCode() != 0 || !file.existsAsFile())
                file = juce::File();
        }

        return file;
    }

    juce::File folder;
    std::map<int, juce::File> files;
};

void showSound (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto& file = Sounds::get ((int) state.range (0));

    if (file == juce::File())
    {
        state.SkipWithError ("sox could not make the sound");
        return;
    }

    // The file browser keeps one editor and shows one sound after another; a new editor shows
    // what the first sound costs, with every byte of its memory touched for the first time.
    const auto freshEditor = state.range (1) != 0;
    auto editor = std::make_unique<vantric::WaveformViewerAndEditor> (juce::Colours::white, true);
    editor->setSize (360, 100);
    int frames = 0;

    if (!freshEditor)
        editor->loadFile (file);

    for (auto _ : state)
    {
        if (freshEditor)
        {
            state.PauseTiming();
            editor = std::make_unique<vantric::WaveformViewerAndEditor> (juce::Colours::white, true);
            editor->setSize (360, 100);
            state.ResumeTiming();
        }

        editor->loadFile (file);
        frames = editor->getNumSamples();
        benchmark::DoNotOptimize (editor->getSamples().data());
    }

    state.SetLabel (juce::String (frames).toStdString() + " frames, both reads, " + (freshEditor ? "a new editor" : "the same editor"));
}
BENCHMARK (showSound)->Args ({10, 0})->Args ({60, 0})->Args ({600, 0})->Args ({10, 1})->Args ({60, 1})->Args ({600, 1})->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);

// What the editor keeps of a sound (the viewer's copy of every channel and the mono mix, 12
// bytes a stereo frame), written once into fresh memory: the floor under a first show.
void touchTheMemoryASoundKeeps (benchmark::State& state)
{
    const auto bytes = (size_t) state.range (0) * 48000 * 12;

    for (auto _ : state)
    {
        std::unique_ptr<char[]> memory (new char[bytes]);
        std::memset (memory.get(), 1, bytes);
        benchmark::DoNotOptimize (memory.get());
    }

    state.SetLabel (std::to_string (bytes >> 20) + " MB");
}
BENCHMARK (touchTheMemoryASoundKeeps)->Arg (10)->Arg (60)->Arg (600)->Unit (benchmark::kMillisecond)->UseRealTime();

void soxDecodesToNothing (benchmark::State& state)
{
    const auto& file = Sounds::get ((int) state.range (0));

    if (file == juce::File())
    {
        state.SkipWithError ("sox could not make the sound");
        return;
    }

    for (auto _ : state)
    {
        juce::ChildProcess sox;

        if (!sox.start (juce::StringArray{"sox", file.getFullPathName(), "-n"}, 0) || !sox.waitForProcessToFinish (300000) || sox.getExitCode() != 0)
        {
            state.SkipWithError ("sox failed");
            return;
        }
    }

    state.SetLabel ("sox FILE -n");
}
BENCHMARK (soxDecodesToNothing)->Arg (10)->Arg (60)->Arg (600)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);

void repaintWaveform (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto& file = Sounds::get ((int) state.range (0));

    if (file == juce::File())
    {
        state.SkipWithError ("sox could not make the sound");
        return;
    }

    const auto newWidthEachTime = state.range (1) != 0;
    vantric::WaveformViewerAndEditor editor (juce::Colours::white, true);
    editor.setSize (360, 100);
    editor.loadFile (file);
    editor.setSelection (0.25f, 0.6f);
    juce::Image image (juce::Image::ARGB, 361, 100, true);
    int paints = 0;

    for (auto _ : state)
    {
        if (newWidthEachTime)
            editor.setSize (360 + (paints & 1), 100);

        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        ++paints;
    }

    state.SetLabel (newWidthEachTime ? "new width: drawing cache refilled" : "same width: a plain repaint");
}
BENCHMARK (repaintWaveform)->Args ({10, 0})->Args ({60, 0})->Args ({600, 0})->Args ({10, 1})->Args ({60, 1})->Args ({600, 1})->Unit (benchmark::kMicrosecond);
} // namespace
