#include "VoiceTestRig.h"

#include "AudioTestLibraries.h"
#include "MessagePump.h"

#include <Source/Constants/LibraryFolders.h>

#include <Source/Constants/ParameterIds.h>

#include <cmath>

namespace sonaplex::audio::test
{
std::vector<float> noise (double seconds, float level, int seed)
{
    juce::Random random (seed);
    std::vector<float> out (static_cast<size_t> (seconds * 44100.0));
    for (auto& sample : out)
        sample = (random.nextFloat() * 2.0f - 1.0f) * level;
    return out;
}

VoiceTestRig::VoiceTestRig (double sampleRate)
    : root (vesk::getCriticalThreadTreeType())
    , rate (sampleRate)
{
    const vesk::ValueTreePath libraryPath (root, "/customPresetData/libraryDataTree0");
    const vesk::ValueTreePath controlPath (root, "/customPresetData/VoiceControlsTree0");
    libraryNode = libraryPath.findOrCreate (false);
    controlNode = controlPath.findOrCreate (false);
    voice = std::make_unique<TessivDSP> (libraryPath, controlPath, 0);
    voice->startHearingFind();
    voice->addListener (&events);
    if (rate > 0.0)
        voice->prepare (rate, 256);
}

void VoiceTestRig::setLibraryPath (const juce::String& path)
{
    libraryNode.setProperty (kLibraryPropertyIds[0], path, nullptr);
}

void VoiceTestRig::askFor (const juce::String& path, bool byChoice)
{
    if (byChoice)
        voice->chooseLibrary (path, {}, {});
    setLibraryPath (path);
    juce::AudioBuffer<float> hop (2, 256);
    hop.clear();
    processHop (hop);
}

void VoiceTestRig::processHop (juce::AudioBuffer<float>& hop, bool withTransients)
{
    inputCopy.makeCopyOf (hop, true);
    voice->processMainEngine (hop);
    if (withTransients)
        voice->processTransientEngine (hop, inputCopy);
}

bool VoiceTestRig::loadAndPlay (const juce::String& path, int timeoutMs)
{
    setLibraryPath (path);
    juce::AudioBuffer<float> hop (2, 256);
    juce::Random random (7);
    return sonaplex::test::pumpUntil ([&]
                                      {
                                          for (int i = 0; i < 256; ++i)
                                              hop.setSample (0, i, (random.nextFloat() - 0.5f) * 0.2f);
                                          hop.copyFrom (1, 0, hop, 0, 0, 256);
                                          processHop (hop);
                                          return voice->getState() == TessivDSP::playing; },
                                      timeoutMs);
}

bool VoiceTestRig::runUntil (const std::function<bool()>& done, int timeoutMs)
{
    juce::AudioBuffer<float> hop (2, 256);
    return sonaplex::test::pumpUntil ([&]
                                      {
                                          hop.clear();
                                          processHop (hop);
                                          voice->deliverReports();
                                          return done(); },
                                      timeoutMs);
}

bool VoiceTestRig::playUntilPlaying (int timeoutMs)
{
    return runUntil ([this]
                     { return voice->getState() == TessivDSP::playing; },
                     timeoutMs);
}

bool VoiceTestRig::chooseAndWait (const juce::String& path)
{
    voice->chooseLibrary (path, {}, {});
    return sonaplex::test::pumpUntil ([this]
                                      { return !voice->isAwaitingOutcome() && !events.outcomes.empty(); },
                                      30000);
}

bool VoiceTestRig::keptOnceLookedAt()
{
    const auto answered = sonaplex::test::pumpUntil ([this]
                                                     {
                                                         voice->deliverReports();
                                                         return !voice->isAwaitingOutcome(); },
                                                     sonaplex::test::waitLimitMs);
    return answered && !events.kept.empty() && events.kept.back() && events.outcomes.back();
}

std::vector<float> VoiceTestRig::render (const std::vector<float>& input, bool withTransients)
{
    std::vector<float> output (input.size(), 0.0f);
    juce::AudioBuffer<float> hop (2, 256);
    for (size_t start = 0; start + 256 <= input.size(); start += 256)
    {
        for (int channel = 0; channel < 2; ++channel)
            hop.copyFrom (channel, 0, input.data() + start, 256);
        processHop (hop, withTransients);
        std::copy (hop.getReadPointer (0), hop.getReadPointer (0) + 256, output.begin() + static_cast<long> (start));
    }
    return output;
}

std::vector<float> loadMono44100 (const juce::File& file)
{
    // Converted copies go to the test's own temporary home, never beside the source.
    const auto converted = getLibrariesFolder().getSiblingFile (file.getFileNameWithoutExtension() + "_44100.wav");
    if (!converted.existsAsFile() && !convertWithSox (file, converted))
        return {};
    double sourceRate = 0.0;
    const auto buffer = readAudio (converted, sourceRate);
    if (sourceRate != 44100.0)
        return {};
    return {buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples()};
}

double rmsOf (const std::vector<float>& samples, size_t start, size_t count)
{
    double sum = 0.0;
    const auto end = std::min (samples.size(), start + count);
    for (size_t i = start; i < end; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];
    return end > start ? std::sqrt (sum / static_cast<double> (end - start)) : 0.0;
}
} // namespace sonaplex::audio::test
