#pragma once

#include <array>
#include <cstddef>

namespace vantric
{

/** Twenty-four second-order all-pass sections centred on the Bark critical bands, then a first-order all-pass. */
class BarkAllpassChain
{
public:
    /** The number of second-order sections. */
    static constexpr int numSections = 24;

    /** The centre frequency of each section in Hz. */
    static const std::array<float, numSections> centreFrequencies;

    /** The five coefficients of one section. */
    struct Coefficients
    {
        float c0 = 1.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;
    };

    /** Undesigned, only the closing first-order all-pass acts. */
    BarkAllpassChain() = default;

    /** Designs every section for a rate and Q; sections whose poles would lie outside the unit circle are passed by. */
    void design (double sampleRate, float q) noexcept;

    /** Runs one sample through the chain. Audio thread. */
    float processSample (float x) noexcept;

    /** Clears every section's state. Audio thread. */
    void clear() noexcept;

    /** A section's coefficients as the design formula gave them. */
    const Coefficients& getCoefficients (int section) const noexcept { return sections[(std::size_t) section].coefficients; }

    /** False for a section that the chain passes by because it would be unstable. */
    bool isSectionActive (int section) const noexcept { return sections[(std::size_t) section].isActive; }

    /** Sets a section's stored outputs (y1, y2) through the same guard as processing, for checks of the guard. */
    void setSectionOutputs (int section, float y1, float y2) noexcept;

    /** A section's stored outputs, y1 and y2. */
    std::array<float, 2> getSectionOutputs (int section) const noexcept;

private:
    struct Section
    {
        Coefficients coefficients;
        bool isActive = false;
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    std::array<Section, numSections> sections{};
    float previousInput = 0.0f, previousOutput = 0.0f;
};

} // namespace vantric
