#pragma once

#include "PanelSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The header strip at the top of the main view: the dark gradient background and, 20 pixels in
    from the left and top, the product's title at half the panel's height. */
class TopPanel : public juce::Component
{
public:
    TopPanel();
    ~TopPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** Where the title is drawn in a panel of that height. */
    static juce::Rectangle<float> getTitleArea (int panelHeight);

private:
    /** The header artwork paint() draws under the title: the same at one size. */
    void paintBackground (juce::Graphics& g);

    CoveringPaintCache paintCache;
    std::unique_ptr<juce::Drawable> background;
    juce::Image titleImage;

    JUCE_DECLARE_NON_COPYABLE (TopPanel)
};
