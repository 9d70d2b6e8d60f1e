#pragma once

#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/controls/ModRingLabel.h>
#include <vesk_plugin/toolkit/LabelVK.h>
#include <vesk_plugin/toolkit/SliderModulationRing.h>
#include <vesk_plugin/toolkit/SliderVK.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <memory>
#include <vector>

namespace vesk
{
/** Type "slider": a knob, fader or compact slider with a name label, bound to a store value
    (usually a host parameter), with range, default and skew from the binding; a drag holds the
    host's change gesture open. Up to two modulation rings with clickable source labels. */
class XmlSliderVK : public XmlComponentInterface,
                    public juce::Slider::Listener,
                    public juce::Button::Listener,
                    public juce::Component
{
public:
    explicit XmlSliderVK (ObjConfig& config);
    /** Ends a gesture still open, then deletes rings, labels and the slider. */
    ~XmlSliderVK() override;

    juce::Component* getComponent() override { return this; }
    /** Builds a new slider of the "style" with its options, label, range and rings. */
    void configure() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void resized() override;

    /** Adds ring number n (1 or 2) and its label on the current slider. */
    void addModulationRing (int ringNumber);
    /** Adds a ring for each bound source attribute. */
    void setUpModulationRings();
    /** Names ring i's source ("CLEAR": none) and colours ring and label. */
    void setModulationSource (int ringIndex, const juce::String& source);
    /** "c" hides the ring labels, "s<name>" selects a source and shows them, "h<name>" and "d"
        highlight and clear rings. */
    void handleModChannelMessage (const juce::String& text);
    /** Dims the control (it stays usable) and locks its label's colour, or undoes that. */
    void setControlEnabled (bool enabled);

    SliderVK& getSlider() noexcept { return *slider; }
    LabelVK* getNameLabel() const noexcept { return nameLabel.get(); }
    LabelBackground* getLabelBackground() const noexcept { return labelBackground.get(); }
    int getNumRings() const noexcept { return rings.size(); }
    SliderModulationRing* getRing (int index) const noexcept { return rings[index]; }
    ModRingLabel* getRingLabel (int index) const noexcept { return ringLabels[index]; }
    const juce::String& getSelectedSource() const noexcept { return selectedSource; }
    /** The slot whose gesture a drag holds open, or -1. */
    int getOpenGestureSlot() const noexcept { return openGestureSlot; }

private:
    void applyStoreValue (const juce::var& value);
    void makeSlider (const juce::String& style);
    void removeRings();
    void endGesture();
    int ringIndexOf (int sourceNumber) const;
    void watchRingAttributes (int sourceNumber);

    AutoMessageHandler<MessageRouterProxy> handler;
    std::unique_ptr<SliderVK> slider;
    std::unique_ptr<LabelVK> nameLabel;
    std::unique_ptr<LabelBackground> labelBackground;
    juce::OwnedArray<SliderModulationRing> rings;
    juce::OwnedArray<ModRingLabel> ringLabels;
    std::vector<int> ringSourceNumbers;
    int textBoxHeight = 0;
    juce::String selectedSource;
    double altSkew = 1.0;
    int openGestureSlot = -1;
    juce::StringArray watchedRingAttributes;

    JUCE_DECLARE_NON_COPYABLE (XmlSliderVK)
};
} // namespace vesk
