// A session opened as DAWs open one: the state, naming one library on all four voices, restored
// into an instance the host has not prepared; the message loop run until every voice has answered
// its choice (the host opening its device meanwhile); then the prepare at 48 kHz and blocks until
// all four voices sound. Prints the milliseconds from the prepare to that block, the process's
// peak and present resident memory (the present after the allocator gave back what it could), the
// decodes begun and the frame tables alive. The library is the sonic-pi drum collection, as it is
// and at three quarters of its speed, built at the rates given; its build runs in a process of its
// own, so the peak is the plug-in's. Compare libraries in separate runs:
//   restore_before_prepare_report --rates 48000
//   restore_before_prepare_report --rates 44100,48000
// With --prepare-after-ms N the host prepares N ms after the restore, while the voices may still
// read (the report then also gives the time from the restore); --host-rate sets its rate:
//   restore_before_prepare_report --rates 44100,48000 --prepare-after-ms 50 --host-rate 44100
// With $SONAPLEX_BENCH_DATA_HOME set, each library is built there once and reused.

#include <CommonSource/Audio/Library/ClusteringSearch.h>
#include <CommonSource/Audio/Library/LibraryAudioDecoder.h>
#include <CommonSource/Audio/Library/SharedLibraryAudio.h>
#include <CommonSource/Audio/TessivDSP.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>

#include "BenchmarkLibrary.h"

#include <juce_events/juce_events.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
using sonaplex::audio::TessivDSP;

constexpr int blockSize = 256;
constexpr int numVoices = SonaplexProSubProcessor::numVoices;
constexpr int timeoutMs = 120000;

/** A field of /proc/self/status in megabytes. */
double statusMegabytes (const std::string& field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::stod (line.substr (field.size())) / 1024.0;
    return -1.0;
}

/** The library's name for a set of rates. */
juce::String libraryName (const juce::String& rates)
{
    return "Drums At " + rates.replaceCharacter (',', ' ');
}

/** Builds the drum library at rates in this process (run as a child of the report, in its data home). */
int build (const juce::String& rates)
{
    const auto media = getLibrariesFolder().getSiblingFile ("Drum Media");
    double seconds = 0.0;
    if (!media.isDirectory() && sonaplex::bench::makeSonicPiDrumMedia (media, seconds).isEmpty())
    {
        std::fprintf (stderr, "no sonic-pi drums could be converted\n");
        return 1;
    }
    std::vector<int> rateList;
    for (const auto& rate : juce::StringArray::fromTokens (rates, ",", {}))
        rateList.push_back (rate.getIntValue());
    const auto error = sonaplex::bench::buildRealLibrary (media, libraryName (rates), getLibrariesFolder(), rateList);
    if (error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }
    return 0;
}

/** The state of a fresh instance with every voice naming library. */
juce::MemoryBlock stateNaming (Vesk_templateAudioProcessor& processor, const juce::File& library)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* node = xml.get();
    for (const auto& tag : {juce::String ("other"), juce::String ("customPresetData")})
        node = node->getChildByName (tag) != nullptr ? node->getChildByName (tag) : node->createNewChildElement (tag);
    for (int v = 0; v < numVoices; ++v)
    {
        const auto type = kLibraryDataTreeType + juce::String (v);
        auto* voice = node->getChildByName (type) != nullptr ? node->getChildByName (type) : node->createNewChildElement (type);
        voice->setAttribute (kLibraryPropertyIds[0], library.getFullPathName());
    }
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    return edited;
}

int report (const juce::String& rates, double hostRate, int prepareAfterMs)
{
    sonaplex::bench::TemporaryDataHome home ("restore-before-prepare");
    const auto library = getLibrariesFolder().getChildFile (libraryName (rates));
    if (!library.isDirectory())
    {
        // Built by a child process: the analysis's own memory stays out of this one's peak.
        juce::ChildProcess child;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        if (!child.start (juce::StringArray{self, "--build", rates}, juce::ChildProcess::wantStdErr) || !child.waitForProcessToFinish (600000) || child.getExitCode() != 0)
        {
            std::fprintf (stderr, "the library at %s Hz could not be built: %s\n", rates.toRawUTF8(), child.readAllProcessOutput().toRawUTF8());
            return 1;
        }
    }
    std::vector<float> loop;
    if (const auto error = sonaplex::bench::makeAmenLoop (home.folder, blockSize, loop); error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }

    Vesk_templateAudioProcessor processor;
    auto& engine = *dynamic_cast<SonaplexProSubProcessor*> (processor.getSubProcessor());
    for (int slot : {0, 1})
    {
        auto* parameter = processor.getParameters()[slot];
        parameter->setValueNotifyingHost (parameter->getValueForText ("1"));
    }

    // Restored before the prepare, and answered before it (or the prepare comes that long after
    // the restore, whatever the voices are doing).
    const auto state = stateNaming (processor, library);
    const auto restored = juce::Time::getMillisecondCounterHiRes();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    const auto answered = sonaplex::bench::pumpUntil ([&]
                                                      {
                                                          if (prepareAfterMs >= 0)
                                                              return juce::Time::getMillisecondCounterHiRes() - restored >= prepareAfterMs;
                                                          for (int v = 0; v < numVoices; ++v)
                                                              if (engine.getVoice (v).isAwaitingOutcome() || engine.getVoice (v).isLoaderBusy())
                                                                  return false;
                                                          return true; },
                                                      timeoutMs);
    if (!answered)
    {
        std::fprintf (stderr, "the voices did not answer their choices\n");
        return 1;
    }
    const auto decodesBeforePrepare = sonaplex::audio::LibraryAudioDecoder::getNumDecodesBegun();

    const auto prepared = juce::Time::getMillisecondCounterHiRes();
    processor.prepareToPlay (hostRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    size_t position = 0;
    double soundedMs = -1.0;
    while (juce::Time::getMillisecondCounterHiRes() - prepared < timeoutMs)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, loop.data() + position, blockSize);
        position = (position + blockSize) % (loop.size() - blockSize);
        processor.processBlock (buffer, midi);
        bool playing = true;
        for (int v = 0; v < numVoices; ++v)
            playing = playing && engine.getVoice (v).getState() == TessivDSP::playing;
        if (playing && buffer.getMagnitude (0, 0, blockSize) > 0.0f)
        {
            soundedMs = juce::Time::getMillisecondCounterHiRes() - prepared;
            break;
        }
        sonaplex::bench::pumpPending();
        juce::Thread::sleep (1);
    }
    if (soundedMs < 0.0)
    {
        std::fprintf (stderr, "the voices did not sound within %d ms of the prepare\n", timeoutMs);
        return 1;
    }

    malloc_trim (0);
    std::printf ("%-22s %10s %14s %16s %12s %14s %10s %8s\n", "library at (Hz)", "host (Hz)", "sound after (ms)", "after restore (ms)", "peak (MB)", "after trim (MB)", "decodes", "tables");
    std::printf ("%-22s %10d %14.1f %16.1f %12.1f %14.1f %6d+%-3d %8d\n", rates.toRawUTF8(), (int) hostRate, soundedMs, soundedMs + (prepared - restored), statusMegabytes ("VmHWM:"), statusMegabytes ("VmRSS:"), decodesBeforePrepare, sonaplex::audio::LibraryAudioDecoder::getNumDecodesBegun() - decodesBeforePrepare, sonaplex::audio::ClusteringSearch::getNumLiveTables());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::String rates ("48000");
    bool buildOnly = false;
    double hostRate = 48000.0;
    int prepareAfterMs = -1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);
        if ((argument == "--rates" || argument == "--build") && i + 1 < argc)
        {
            buildOnly = argument == "--build";
            rates = argv[++i];
        }
        else if (argument == "--host-rate" && i + 1 < argc)
            hostRate = std::atof (argv[++i]);
        else if (argument == "--prepare-after-ms" && i + 1 < argc)
            prepareAfterMs = std::atoi (argv[++i]);
    }
    return buildOnly ? build (rates) : report (rates, hostRate, prepareAfterMs);
}
