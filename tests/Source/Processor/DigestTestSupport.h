#pragma once

#include <AudioTestLibraries.h>
#include <Source/Constants/LibraryFolders.h>

#include <array>
#include <map>
#include <vector>

namespace sonaplex::test
{
/** values with firstSlot .. firstSlot + 3 set to one value per voice. */
inline std::map<int, float> withEveryVoice (std::map<int, float> values, int firstSlot, std::array<float, 4> perVoice)
{
    for (int v = 0; v < 4; ++v)
        values[firstSlot + v] = perVoice[(size_t) v];
    return values;
}

/** Two seconds of the amen loop at 44100 Hz (the digest tests' input, whatever rate they play
    it at), cut to whole blocks; empty when sox cannot convert it. */
inline std::vector<float> amenDigestInput (int block)
{
    const auto converted = getLibrariesFolder().getSiblingFile ("amen_digest_44100.wav");
    if (!converted.existsAsFile() && !sonaplex::audio::test::convertWithSox (sonicPiSample ("loop_amen"), converted))
        return {};
    double sourceRate = 0.0;
    const auto audio = sonaplex::audio::test::readAudio (converted, sourceRate);
    std::vector<float> input;
    for (int repeat = 0; repeat < 2; ++repeat)
        input.insert (input.end(), audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
    input.resize ((size_t) (2 * 44100) / (size_t) block * (size_t) block);
    return input;
}
} // namespace sonaplex::test
