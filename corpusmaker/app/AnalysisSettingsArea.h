#pragma once

#include "SettingsAreaLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <platform/PathChooser.h>

#include <memory>
#include <vector>

namespace corpusmaker
{
/** The six sample-rate toggles, the thumbnail choice and CREATE. Message thread only. */
class AnalysisSettingsArea final : public juce::Component, public juce::Button::Listener
{
public:
    /** Told about every choice made here. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Rate toggle index (0 = 44.1 kHz ... 5 = 192 kHz) was switched. */
        virtual void sampleRateToggled (int index, bool on) = 0;

        /** CREATE was pressed (show is true). */
        virtual void createPressed (bool show) = 0;

        /** The thumbnail choice is now custom (true) or default (false). */
        virtual void customThumbnailChosen (bool custom) = 0;

        /** A chosen image was not a 56 x 56 PNG. */
        virtual void thumbnailSizeWrong() = 0;
    };

    /** An area that asks chooser for the thumbnail image (chooser must outlive it). */
    explicit AnalysisSettingsArea (sonaplex::platform::PathChooser& chooser);
    ~AnalysisSettingsArea() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Asks for an image and keeps it when it is a 56 x 56 PNG; else falls back to Default, as
        it does unsaid when the question is closed unanswered. Switching back to Default while
        the question is open closes it. */
    void chooseCustomThumbnail();

    /** True for a readable PNG of exactly 56 x 56 pixels. */
    static bool isUsableThumbnail (const juce::File& image);

    /** Switches Custom off and Default on, without notifications. */
    void resetToDefaultThumbnail();

    /** The last accepted image path (empty at start). */
    const juce::String& getCustomThumbnailPath() const noexcept { return customThumbnailPath; }

    juce::ToggleButton& getRateToggle (int index) { return *rateToggles[static_cast<size_t> (index)]; }
    juce::ToggleButton& getDefaultToggle() noexcept { return defaultToggle; }
    juce::ToggleButton& getCustomToggle() noexcept { return customToggle; }
    juce::TextButton& getCreateButton() noexcept { return createButton; }

private:
    void thumbnailAnswered (const juce::File& image);
    void dropImageQuestion();
    template <typename Call>
    void callListeners (Call&& call);

    sonaplex::platform::PathChooser& chooser;
    juce::ToggleButton defaultToggle;
    juce::ToggleButton customToggle;
    juce::String customThumbnailPath;
    int imageQuestion = 0;
    bool isAskingForImage = false;
    juce::Image rateBackground;
    juce::Image bottomBox;
    juce::Image thumbnailBackground;
    juce::Image separator;
    juce::Array<Listener*> listeners;
    std::vector<std::unique_ptr<juce::ToggleButton>> rateToggles;
    std::vector<std::unique_ptr<juce::Label>> rateLabels;
    juce::Label sampleRateLabel;
    juce::Label thumbnailLabel;
    juce::Label defaultLabel;
    juce::Label customLabel;
    juce::TextButton createButton{"CREATE"};
    std::vector<juce::String> rateNames{"44.1KHz", "48KHz", "88.2KHz", "96KHz", "176.4KHz", "192KHz"};
    SettingsAreaLAF lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (AnalysisSettingsArea)
};
} // namespace corpusmaker
