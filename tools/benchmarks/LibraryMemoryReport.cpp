// Prints the process's resident memory with the plug-in playing one library on 0, 1 and 4 voices
// (and a second instance on 4 more), and the time from each restored state to the first block
// in which the restored voices sound. The library is the sonic-pi collection forwards and
// reversed at 48 kHz (about eleven minutes), built by the analysis engine; with
// $SONAPLEX_BENCH_DATA_HOME set it is built there once and reused by later runs.
//   library_memory_report [--first-load-only]
// --first-load-only ends after the first restore, so a profiler sees a cold load and little else.

#include <CommonSource/Audio/Library/SharedLibraryAudio.h>
#include <CommonSource/Audio/TessivDSP.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>

#include "BenchmarkLibrary.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace
{
using sonaplex::audio::TessivDSP;
using sonaplex::bench::pumpPending;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int numVoices = SonaplexProSubProcessor::numVoices;
constexpr double timeoutMs = 120000.0;

/** The resident set of this process in megabytes, from /proc. */
double residentMegabytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;
    return -1.0;
}

/** One plug-in instance fed the amen loop block by block, as a host would. */
class Instance
{
public:
    explicit Instance (const std::vector<float>& loop)
        : input (loop)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        for (int slot : {0, 1})
        {
            auto* parameter = processor.getParameters()[slot];
            parameter->setValueNotifyingHost (parameter->getValueForText ("1"));
        }
        juce::AudioBuffer<float> empty (2, 1);
        empty.clear();
        processor.processBlock (empty, midi);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    SonaplexProSubProcessor& engine() { return *dynamic_cast<SonaplexProSubProcessor*> (processor.getSubProcessor()); }

    /** Restores a state in which the first count voices name the library; the others none. */
    void restore (const juce::File& library, int count)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        auto* other = xml->getChildByName ("other") != nullptr ? xml->getChildByName ("other") : xml->createNewChildElement ("other");
        auto* customData = other->getChildByName ("customPresetData") != nullptr ? other->getChildByName ("customPresetData") : other->createNewChildElement ("customPresetData");
        for (int v = 0; v < numVoices; ++v)
        {
            auto* node = customData->getChildByName (kLibraryDataTreeType + juce::String (v));
            if (node == nullptr)
                node = customData->createNewChildElement (kLibraryDataTreeType + juce::String (v));
            node->setAttribute (kLibraryPropertyIds[0], v < count ? library.getFullPathName() : kNoDatabaseLoadedText);
        }
        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary (*xml, edited);
        processor.setStateInformation (edited.getData(), (int) edited.getSize());
    }

    /** One block of the loop; true when its wet output sounds. */
    bool block()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + position, blockSize);
        position = (position + blockSize) % (input.size() - blockSize);
        processor.processBlock (buffer, midi);
        return buffer.getMagnitude (0, 0, blockSize) > 0.0f;
    }

    bool playing (int count)
    {
        for (int v = 0; v < count; ++v)
            if (engine().getVoice (v).getState() != TessivDSP::playing)
                return false;
        return true;
    }

    /** Milliseconds from the restore to the end of the first block in which the count voices play and sound. */
    double restoreAndTimeFirstVoicedBlock (const juce::File& library, int count)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        restore (library, count);
        while (juce::Time::getMillisecondCounterHiRes() - start < timeoutMs)
        {
            const auto sounds = block();
            if (sounds && playing (count))
                return juce::Time::getMillisecondCounterHiRes() - start;
            pumpPending();
            juce::Thread::sleep (1);
        }
        return -1.0;
    }

private:
    Vesk_templateAudioProcessor processor;
    juce::MidiBuffer midi;
    const std::vector<float>& input;
    size_t position = 0;
};

int run (bool firstLoadOnly)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    sonaplex::bench::TemporaryDataHome home ("memory-report");
    const auto library = getLibrariesFolder().getChildFile ("Eleven Minutes");
    const auto finished = home.folder.getChildFile ("media_seconds.txt");
    double mediaSeconds = 0.0;
    if (home.isKept() && finished.existsAsFile())
    {
        mediaSeconds = finished.loadFileAsString().getDoubleValue();
    }
    else
    {
        const auto media = home.folder.getChildFile ("media");
        library.deleteRecursively();
        media.deleteRecursively();
        if (sonaplex::bench::makeSonicPiMedia (media, mediaSeconds, false).isEmpty())
        {
            std::fprintf (stderr, "no sonic-pi samples could be converted\n");
            return 1;
        }
        const auto error = sonaplex::bench::buildRealLibrary (media, library.getFileName(), getLibrariesFolder(), (int) sampleRate);
        if (error.isNotEmpty())
        {
            std::fprintf (stderr, "%s\n", error.toRawUTF8());
            return 1;
        }
        if (home.isKept())
            finished.replaceWithText (juce::String (mediaSeconds));
    }
    std::vector<float> loop;
    if (const auto error = sonaplex::bench::makeAmenLoop (home.folder, blockSize, loop); error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }

    std::printf ("library: %.0f s of audio at 48 kHz\n", mediaSeconds);
    std::printf ("%-44s %10s %12s %12s\n", "", "RSS (MB)", "first (ms)", "copies");
    const auto report = [] (const char* what, double ms)
    {
        std::printf ("%-44s %10.1f %12.1f %12d\n", what, residentMegabytes(), ms, sonaplex::audio::SharedLibraryAudio::getInstance().getNumLiveCopies());
    };

    auto first = std::make_unique<Instance> (loop);
    for (int i = 0; i < 200; ++i)
        first->block();
    report ("one instance, 0 voices on the library", 0.0);
    const auto one = first->restoreAndTimeFirstVoicedBlock (library, 1);
    report ("one instance, 1 voice", one);
    if (firstLoadOnly)
        return one < 0.0 ? 1 : 0;
    const auto four = first->restoreAndTimeFirstVoicedBlock (library, 4);
    report ("one instance, 4 voices", four);

    // The same library restored into a fresh instance: nothing of it is in memory yet.
    first.reset();
    auto fresh = std::make_unique<Instance> (loop);
    report ("fresh instance, library freed", 0.0);
    const auto freshFour = fresh->restoreAndTimeFirstVoicedBlock (library, 4);
    report ("fresh instance, 4 voices from a cold copy", freshFour);
    auto second = std::make_unique<Instance> (loop);
    const auto secondFour = second->restoreAndTimeFirstVoicedBlock (library, 4);
    report ("two instances, 4 voices each", secondFour);
    second.reset();
    fresh.reset();
    return one < 0.0 || four < 0.0 || freshFour < 0.0 || secondFour < 0.0 ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    return run (argc > 1 && std::string (argv[1]) == "--first-load-only");
}
