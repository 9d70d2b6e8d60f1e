#pragma once

#include "PanelSupport.h"
#include "TessivRotaryEncoder.h"

/** The "Master Controls" tab: encoders for MasterDryWet (shown as a whole percentage) and
    MasterVolume (two decimals), each under its caption. Message thread. */
class MasterControlsPanel : public juce::Component
{
public:
    /** The panel on the main view's construction context, whose definition binds both attributes. */
    explicit MasterControlsPanel (const vesk::ObjConfig& config);
    ~MasterControlsPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The dry/wet encoder. */
    TessivRotaryEncoder& getDryWetEncoder() noexcept { return dryWetEncoder; }
    /** The volume encoder. */
    TessivRotaryEncoder& getVolumeEncoder() noexcept { return volumeEncoder; }

private:
    /** Everything paint() draws: the same at one size. */
    void paintBackground (juce::Graphics& g);

    CoveringPaintCache paintCache;
    const juce::StringArray parameterNames{"MasterDryWet", "MasterVolume"};
    StretchedImage backgroundImage;
    TessivRotaryEncoder dryWetEncoder;
    TessivRotaryEncoder volumeEncoder;
    juce::Label dryWetLabel{{}, "Master Dry/Wet"};
    juce::Label volumeLabel{{}, "Master Volume"};

    JUCE_DECLARE_NON_COPYABLE (MasterControlsPanel)
};
