#pragma once

#include <vantric/ui/VantricAudioEffectUI.h>

#include <vantric/MultiBandEq.h>

#include <bitset>
#include <memory>
#include <vector>

namespace vantric
{
/** The editor of a vantric::MultiBandEq: a response graph (each band's and the whole
    magnitude) with one draggable handle per band, per band editable frequency, gain and Q
    values and a filter-type choice, a choice of the number of bands and a reset. Every change
    goes to the effect and is reported per band ("frequency", "gain" in dB, "qFactor",
    "filterType"). Message thread only. */
class VantricEqComponent : public VantricAudioEffectUI,
                           private juce::ComboBox::Listener,
                           private juce::Label::Listener,
                           private juce::Button::Listener
{
public:
    /** The most bands the editor shows (a value label's name ends in one band digit). */
    static constexpr int maxBands = 8;
    static constexpr int handleSize = 10, handleRadius = 5, infoStripHeight = 35, comboHeight = 16;

    /** An editor of the effect (referenced, not owned: it must outlive the editor), showing as
        many of its bands as it has (1 to 8). */
    VantricEqComponent (const vesk::ObjConfig& config, MultiBandEq& eq, juce::Colour lineColour = juce::Colour (0xffe8e8e8));
    ~VantricEqComponent() override;

    /** With n bands: 0..n-1 frequencies (Hz), n..2n-1 gains (dB), 2n..3n-1 Qs, 3n..4n-1 filter
        types (0, 1 or 2); each goes to the effect and is shown. Other indices change nothing. */
    void setParameterState (int index, juce::var value) override;
    /** Builds the controls of the present number of bands and lays them out. */
    void configure() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The x position of a frequency on the graph. */
    float frequencyToX (float frequency) const noexcept;
    /** The frequency at an x position of the graph. */
    float xToFrequency (float x) const noexcept;
    /** The y position of a gain in dB on the graph (+12 dB at the plot's top, -12 dB at its bottom). */
    float gainDbToY (float gainDb) const noexcept;
    /** The gain in dB at a y position of the graph. */
    float yToGainDb (float y) const noexcept;

    int getNumBands() const noexcept { return numBands; }
    float getBandFrequency (int band) const { return bands[(size_t) band].frequency; }
    /** The band's gain, linear. */
    float getBandGain (int band) const { return bands[(size_t) band].gain; }
    float getBandQ (int band) const { return bands[(size_t) band].q; }
    int getBandType (int band) const { return bands[(size_t) band].type; }
    /** The top-left corner of a band's handle. */
    juce::Point<int> getHandlePosition (int band) const { return bands[(size_t) band].handle; }
    /** The plot area set by the last layout. */
    juce::Rectangle<int> getPlotArea() const noexcept { return {plotLeft, plotTop, plotWidth, plotHeight}; }
    /** Band b's value label of a kind: 0 frequency, 1 gain, 2 Q. */
    juce::Label* getValueLabel (int band, int kind) const noexcept { return labels[band * 3 + kind]; }
    /** Band b's filter-type combo box. */
    juce::ComboBox* getFilterTypeBox (int band) const noexcept { return comboBoxes[band]; }
    /** The number-of-bands combo box. */
    juce::ComboBox& getBandCountBox() noexcept { return bandCountBox; }
    /** The reset button. */
    juce::Button& getResetButton() noexcept { return resetButton; }

private:
    struct Band
    {
        float frequency = 1000.0f;
        float gain = 1.0f;
        float q = 0.707f;
        int type = MultiBandEq::peak;
        juce::Point<int> handle;
    };

    enum class ValueKind
    {
        none,
        frequency,
        gain,
        q
    };

    void comboBoxChanged (juce::ComboBox* box) override;
    void labelTextChanged (juce::Label* label) override;
    void buttonClicked (juce::Button* button) override;

    static ValueKind kindOf (const juce::Label& label);
    static int bandOf (const juce::Label& label);
    void placeHandle (int band);
    void showValues (int band);
    void setBandInEffect (int band);
    juce::Path makeResponsePath (const std::function<double (float)>& magnitude, bool insidePlotOnly) const;

    MultiBandEq& eq;
    const juce::Colour lineColour;
    int numBands = 1;
    std::vector<Band> bands;
    std::bitset<maxBands> selectedBands;
    int plotLeft = 15, plotTop = 0, plotWidth = 0, plotHeight = 0;
    float origin = 0.0f;
    int gridTop = 0, gridWidth = 0, gridHeight = 0;
    std::vector<float> gridX;
    juce::Label bandCountLabel{"number of bands", "number of bands:"};
    juce::ComboBox bandCountBox{"number of bands"};
    juce::TextButton resetButton{"reset (flatten EQ)"};
    juce::Label* pressedLabel = nullptr;
    float pressedValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (VantricEqComponent)
};
} // namespace vantric
