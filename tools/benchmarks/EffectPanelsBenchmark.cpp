// Showing a sound in the waveform range editor, as the file browser does (the viewer's load, the
// editor's header read, the stored range), for stereo 48 kHz WAVs of 10 s, 1 min and 10 min, in
// a new editor and in one that showed the sound before, beside sox decoding each file to nothing
// in the same run; and one repaint of the 360-pixel editor, with the thumbnail's drawing cache
// kept (a plain repaint) and with it refilled (a new width).
// showSound's time is the time to a complete overview. Its counters: the longest the message
// thread could not answer, from a probe posting to it every millisecond, over all runs
// (stall_ms) and in the median run (stall_median_ms), the first paint of the overview included;
// the message thread's processor time in the show call, the overview's hand-over and the first
// paint (own_cpu_ms, the mean of the runs: its work whatever the machine's load); and the most
// memory the process took on top of what it held before the show (peak_added_MB).
// Goals: no stall over 16 ms, an overview within 2x of sox, a few MB; a repaint under 1 ms.

#include <vantric/ui/WaveformViewerAndEditor.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

namespace juce
{
// JUCE's own loop step on Linux; with false it waits for the next message.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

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

/** Posts to the message thread every millisecond and keeps the longest wait of any post: how
    long the message thread could not answer. */
class StallProbe : private juce::Thread
{
public:
    StallProbe()
        : juce::Thread ("stall probe")
    {
        startThread();
    }

    /** Stops posting and delivers what is still waiting; the longest wait, in milliseconds. */
    double finish()
    {
        stopThread (1000);

        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }

        return longest->load();
    }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            juce::MessageManager::callAsync ([longestWait = longest, posted = juce::Time::getMillisecondCounterHiRes()]
                                             {
                                                 const auto waited = juce::Time::getMillisecondCounterHiRes() - posted;
                                                 longestWait->store (std::max (longestWait->load(), waited)); });
            wait (1);
        }
    }

    std::shared_ptr<std::atomic<double>> longest = std::make_shared<std::atomic<double>> (0.0);
};

/** A field of /proc/self/status in kB. */
long statusKilobytes (const std::string& field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind (field + ":", 0) == 0)
            return std::stol (line.substr (field.size() + 1));

    return 0;
}

/** The calling thread's processor time, in milliseconds. */
double threadCpuMs()
{
    timespec time{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &time);
    return (double) time.tv_sec * 1000.0 + (double) time.tv_nsec / 1.0e6;
}

/** Starts the process's peak resident memory afresh at what it holds now. */
void resetPeakMemory()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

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
    // what the first sound costs.
    const auto freshEditor = state.range (1) != 0;
    std::unique_ptr<vantric::WaveformViewerAndEditor> editor;
    juce::Image image (juce::Image::ARGB, 360, 100, true);
    std::vector<double> stalls;
    double ownCpuMs = 0.0, mostMemoryAdded = 0.0;
    int frames = 0;
    bool ready = false;
    double readyAt = 0.0;

    const auto makeEditor = [&]
    {
        editor = std::make_unique<vantric::WaveformViewerAndEditor> (juce::Colours::white, true);
        editor->setSize (360, 100);
        editor->getViewer().onOverviewReady = [&]
        {
            ready = true;
            readyAt = juce::Time::getMillisecondCounterHiRes();
        };
    };

    // Returns the time to the complete overview; adds the message thread's processor time in the
    // show call, the overview's hand-over and the first paint (not in the probe's messages).
    const auto show = [&]
    {
        ready = false;
        auto& viewer = editor->getViewer();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto cpu = threadCpuMs();
        viewer.loadFile (file);
        editor->readAudioData (file);
        editor->setSelection (0.25f, 0.6f);
        ownCpuMs += threadCpuMs() - cpu;

        while (viewer.isOverviewPending() && !ready)
        {
            cpu = threadCpuMs();
            juce::dispatchNextMessageOnSystemQueue (false);

            if (ready)
                ownCpuMs += threadCpuMs() - cpu;
        }

        if (!ready)
            readyAt = juce::Time::getMillisecondCounterHiRes();

        // The first paint of the overview, as its repaint would paint it.
        cpu = threadCpuMs();
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        ownCpuMs += threadCpuMs() - cpu;
        frames = editor->getNumSamples();
        return readyAt - start;
    };

    if (!freshEditor)
    {
        makeEditor();
        show();
        ownCpuMs = 0.0;
    }

    for (auto _ : state)
    {
        if (freshEditor)
            makeEditor();

        resetPeakMemory();
        const auto residentBefore = statusKilobytes ("VmRSS");
        StallProbe probe;
        const auto overviewMs = show();
        stalls.push_back (probe.finish());
        mostMemoryAdded = std::max (mostMemoryAdded, (double) (statusKilobytes ("VmHWM") - residentBefore) / 1024.0);
        state.SetIterationTime (overviewMs / 1000.0);

        if (freshEditor)
            editor.reset();
    }

    std::sort (stalls.begin(), stalls.end());
    state.counters["stall_ms"] = stalls.empty() ? 0.0 : stalls.back();
    state.counters["stall_median_ms"] = stalls.empty() ? 0.0 : stalls[stalls.size() / 2];
    state.counters["own_cpu_ms"] = ownCpuMs / (double) std::max<size_t> (1, stalls.size());
    state.counters["peak_added_MB"] = mostMemoryAdded;
    state.SetLabel (std::to_string (frames) + " frames, " + (freshEditor ? "a new editor" : "the same editor"));
}
BENCHMARK (showSound)->Args ({10, 0})->Args ({60, 0})->Args ({600, 0})->Args ({10, 1})->Args ({60, 1})->Args ({600, 1})->Unit (benchmark::kMillisecond)->UseManualTime()->MinTime (2.0);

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

    while (editor.getViewer().isOverviewPending())
        juce::dispatchNextMessageOnSystemQueue (false);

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
