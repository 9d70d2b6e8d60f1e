#include "MainViewCompressorShape.h"

#include <vantric/ui/VantricCompressorComponent.h>

namespace
{
// The compressor panel's controls by the index its owner operations take.
constexpr int attack = 0, release = 1, knee = 2, mix = 4, threshold = 5, ratio = 6, postgain = 7, autogain = 8, limiter = 9, onOff = 10;
} // namespace

void shapeCompressorForMainView (vantric::VantricCompressorComponent& panel, juce::LookAndFeel& toggleLook)
{
    panel.hideGainReductionMeter();
    panel.replaceSliderWithKnob (threshold);
    panel.replaceSliderWithKnob (ratio);
    panel.setControlVisible (knee, false);
    panel.setControlVisible (limiter, false);
    panel.setControlVisible (autogain, false);
    panel.setControlVisible (onOff, true);

    const float width = 0.16089386f, height = 0.45f;
    const struct
    {
        int control;
        float x, y;
        const char* caption;
    } placements[] = {{onOff, 0.05f, 0.025f, "On/Off"},
                      {mix, 0.3f, 0.025f, "Dry/Wet"},
                      {threshold, 0.55f, 0.025f, "Threshold"},
                      {attack, 0.8f, 0.025f, "Attack"},
                      {autogain, 0.05f, 0.525f, "Autogain"},
                      {postgain, 0.3f, 0.525f, "Gain"},
                      {ratio, 0.55f, 0.525f, "Ratio"},
                      {release, 0.8f, 0.525f, "Release"}};

    for (const auto& p : placements)
        panel.setControlRelativeBounds (p.control, p.x, p.y, width, height);

    for (const auto& p : placements)
        panel.setControlLabelText (p.control, p.caption);

    for (const auto control : {mix, threshold, attack, postgain, ratio, release})
        panel.disablePopupDisplay (control);

    panel.setControlValue (knee, 6.5f);
    panel.setLookAndFeelForToggles (&toggleLook);
}
