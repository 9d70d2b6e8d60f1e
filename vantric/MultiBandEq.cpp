/*
 * Runs each channel's samples through a chain of biquad filters, one per band, whose settings move
 * to new values in small steps. Setters only clamp and store targets in a band's ramps; updateBand
 * reads the next ramp values and has the coefficients redesigned when one has changed. While audio
 * runs, process counts band steps and calls updateBand for every band at each wrap, so glides
 * advance with processed audio and stand still without it, apart from the step each setter takes.
 * The filters lie in one array, grouped by band, and the channels of a band share the same
 * coefficients.
 */
#include <vantric/MultiBandEq.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstring>

namespace vantric
{

namespace
{
    // Each glide takes this many refreshes; a refresh comes every 32 band steps.
    constexpr int glideRefreshes = 64;

    // Finds "<prefix><digits>" in a name where no further digit follows, so the key
    // of band 1 never matches inside the key of band 12. Returns the lowest such
    // band, or -1.
    int findBandKey (const juce::String& name, const char* prefix) noexcept
    {
        const auto prefixLength = std::strlen (prefix);
        int best = -1;

        // The search resumes one character after each hit, so a name holding several keys with
        // this prefix has each of them examined.
        for (const char* found = std::strstr (name.toRawUTF8(), prefix); found != nullptr; found = std::strstr (found + 1, prefix))
        {
            const char* digit = found + prefixLength;
            if (!std::isdigit (static_cast<unsigned char> (*digit)))
                continue;

            long band = 0;
            // The cap keeps a long run of digits from overflowing; a number that large is then
            // turned away by the caller's band check unless so many bands exist.
            for (; std::isdigit (static_cast<unsigned char> (*digit)); ++digit)
                band = std::min (band * 10 + (*digit - '0'), 1000000L);
            if (best < 0 || band < best)
                best = static_cast<int> (band);
        }
        return best;
    }
} // namespace

MultiBandEq::MultiBandEq (int channels, int bandCount)
    : numChannels (std::max (1, channels))
    , numBands (std::max (0, bandCount))
    , filters ((size_t) (numChannels * numBands))
    , bands ((size_t) numBands)
{
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[(size_t) b];
        // Equal steps of share give equal frequency ratios: four bands land at 100, about 464,
        // about 2,154 and 10,000 Hz. A single band takes share 0, which avoids a division by zero.
        const double share = numBands > 1 ? static_cast<double> (b) / (numBands - 1) : 0.0;
        band.frequency.setCurrentAndTargetValue (static_cast<float> (100.0 * std::pow (100.0, share)));
        band.gain.setCurrentAndTargetValue (1.0f);
        band.q.setCurrentAndTargetValue (0.707f);
        band.type = b == 0 ? lowShelf : (b == numBands - 1 && numBands > 1 ? highShelf : peak);
        // The reset sets the glide length and puts the ramp on its target, so it follows the
        // starting values; later targets are approached in 64 steps.
        for (auto* ramp : {&band.frequency, &band.gain, &band.q})
            ramp->reset (glideRefreshes);
        // The applied values start at 0 and differ from the ones just set, so this first call is
        // certain to design the filters.
        updateBand (b);
    }
    initialised = true;
}

void MultiBandEq::prepare (double newSampleRate, int)
{
    if (newSampleRate == sampleRate)
        return;
    // The coefficients depend on the rate, so they are redesigned from the values applied last;
    // ramps keep their position and glides go on from there.
    sampleRate = newSampleRate;
    for (int b = 0; b < numBands; ++b)
        updateBandCoefficients (b);
}

void MultiBandEq::setBand (float frequency, float gain, float q, int band) noexcept
{
    if (!isValidBand (band))
        return;
    auto& target = bands[(size_t) band];
    target.frequency.setTargetValue (std::clamp (frequency, minFrequency, maxFrequency));
    target.gain.setTargetValue (std::clamp (gain, minGain, maxGain));
    target.q.setTargetValue (std::clamp (q, minQ, maxQ));
    // This takes the first glide step at once: a gain going from 1 to 2 is applied as 1.015625
    // here, and the refreshes in process do the rest.
    updateBand (band);
}

void MultiBandEq::setBandFrequency (float frequency, int band) noexcept
{
    if (!isValidBand (band))
        return;
    bands[(size_t) band].frequency.setTargetValue (std::clamp (frequency, minFrequency, maxFrequency));
    updateBand (band);
}

void MultiBandEq::setBandGain (float gain, int band) noexcept
{
    if (!isValidBand (band))
        return;
    bands[(size_t) band].gain.setTargetValue (std::clamp (gain, minGain, maxGain));
    updateBand (band);
}

void MultiBandEq::setBandQ (float q, int band) noexcept
{
    if (!isValidBand (band))
        return;
    bands[(size_t) band].q.setTargetValue (std::clamp (q, minQ, maxQ));
    updateBand (band);
}

void MultiBandEq::setBandType (int type, int band) noexcept
{
    if (!isValidBand (band))
        return;
    bands[(size_t) band].type = type;
    // The type is not among the values updateBand compares, so the redesign is requested directly.
    // A type change takes effect at once, without a glide.
    updateBandCoefficients (band);
}

void MultiBandEq::setParameter (juce::String name, juce::var value) noexcept
{
    // The lowest band named wins; within a band, frequency before gain, Q and type.
    static const char* const keys[] = {"EQ_FREQ_BAND_", "EQ_GAIN_BAND_", "EQ_Q_BAND_", "EQ_FILTER_TYPE_BAND_"};
    int band = -1, kind = -1;
    for (int k = 0; k < 4; ++k)
    {
        const int found = findBandKey (name, keys[k]);
        // The strict comparison lets the earlier key win when two name the same band, while a
        // lower band found later still replaces a higher one.
        if (found >= 0 && (band < 0 || found < band))
        {
            band = found;
            kind = k;
        }
    }
    if (!isValidBand (band))
        return;

    const auto number = static_cast<float> (static_cast<double> (value));
    switch (kind)
    {
        case 0:
            setBandFrequency (number, band);
            break;
        case 1:
            // The named gain is in dB but the band holds a factor: 6 dB becomes about 1.995, and
            // anything above about 24.1 dB ends at the limit of 16.
            setBandGain (std::pow (10.0f, number / 20.0f), band);
            break;
        case 2:
            setBandQ (number, band);
            break;
        default:
            setBandType (static_cast<int> (value), band);
            break;
    }
}

void MultiBandEq::updateBand (int band) noexcept
{
    auto& b = bands[(size_t) band];
    // Reading the next value moves each ramp on by one step, so one call is one refresh for all
    // three settings. Without smoothing the target is used and the ramps are not advanced.
    const float frequency = smoothing ? b.frequency.getNextValue() : b.frequency.getTargetValue();
    const float gain = smoothing ? b.gain.getNextValue() : b.gain.getTargetValue();
    const float q = smoothing ? b.q.getNextValue() : b.q.getTargetValue();

    // Once the glides have arrived the values repeat, and this test spares the cost of a redesign
    // at every refresh.
    if (frequency != b.appliedFrequency || gain != b.appliedGain || q != b.appliedQ)
    {
        b.appliedFrequency = frequency;
        b.appliedGain = gain;
        b.appliedQ = q;
        updateBandCoefficients (band);
    }
}

void MultiBandEq::updateBandCoefficients (int band) noexcept
{
    const auto& b = bands[(size_t) band];
    // A gain factor of 0 would divide by zero in the peak design (and put a
    // shelf's poles on the unit circle), and a frequency past Nyquist has no
    // meaning: the design takes -80 dB and just below Nyquist instead.
    const double frequency = std::min (static_cast<double> (b.appliedFrequency), 0.49 * sampleRate);
    const float gain = std::max (b.appliedGain, 1.0e-4f);
    juce::IIRCoefficients coefficients;
    switch (b.type)
    {
        case lowShelf:
            coefficients = juce::IIRCoefficients::makeLowShelf (sampleRate, frequency, b.appliedQ, gain);
            break;
        case highShelf:
            coefficients = juce::IIRCoefficients::makeHighShelf (sampleRate, frequency, b.appliedQ, gain);
            break;
        default:
            coefficients = juce::IIRCoefficients::makePeakFilter (sampleRate, frequency, b.appliedQ, gain);
            break;
    }
    // The band's filters sit side by side: with two channels, band 1 occupies indices 2 and 3.
    for (int c = 0; c < numChannels; ++c)
        filters[(size_t) (c + band * numChannels)].setCoefficients (coefficients);
}

double MultiBandEq::getBandMagnitude (int band, float frequency) const noexcept
{
    if (!isValidBand (band))
        return 1.0;

    // The first channel's filter stands for the band, since every channel gets the same
    // coefficients. They come from the applied values, so during a glide the result shows the
    // current curve, not the final one.
    const auto& c = filters[(size_t) (band * numChannels)].getCoefficients().coefficients;
    const double omega = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -omega), z2 = z1 * z1;
    const auto numerator = static_cast<double> (c[0]) + static_cast<double> (c[1]) * z1 + static_cast<double> (c[2]) * z2;
    // JUCE stores five coefficients already divided by the leading denominator term, which is why
    // that term appears here as a plain 1.
    const auto denominator = 1.0 + static_cast<double> (c[3]) * z1 + static_cast<double> (c[4]) * z2;
    return std::abs (numerator / denominator);
}

double MultiBandEq::getMagnitude (float frequency) const noexcept
{
    // The bands run in series, so their magnitudes multiply; two bands of 2 and 0.5 at a frequency
    // cancel to 1.
    double magnitude = 1.0;
    for (int b = 0; b < numBands; ++b)
        magnitude *= getBandMagnitude (b, frequency);
    return magnitude;
}

void MultiBandEq::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int channels = std::min (numChannels, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    for (int c = 0; c < channels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            float y = samples[i];
            for (int b = 0; b < numBands; ++b)
            {
                // Each band takes the output of the band before it. The counter moves once per
                // band, so with four bands a refresh comes every 8 samples of a channel, and a
                // glide of 64 refreshes spans about 512.
                y = filters[(size_t) (c + b * numChannels)].processSingleSampleRaw (y);

                // Every band is refreshed at the wrap: refreshing only the band
                // that happened to wrap the counter would leave the others
                // stuck part-way along their glides.
                sampleCounter = (sampleCounter + 1) & updateMask;
                if (sampleCounter == 0)
                    for (int refreshed = 0; refreshed < numBands; ++refreshed)
                        updateBand (refreshed);
            }
            samples[i] = y;
        }
    }
}

} // namespace vantric
