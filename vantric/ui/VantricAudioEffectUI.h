#pragma once

#include <vantric/ui/GrimforgeKnob.h>

#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <vector>

namespace vantric
{
/** The base of the maker's effect editor panels: a component built on the toolkit's
    construction context, with per-index setters for owners, a listener for what the user
    changed, and the one routine that binds a slider to a definition attribute.
    Message thread only. */
class VantricAudioEffectUI : public juce::Component,
                             public vesk::XmlComponentInterface
{
public:
    /** Told of what the user changed in a panel. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A control changed: a button reports its component ID and 0 or 1. */
        virtual void parameterChanged (juce::String name, float value) = 0;
        /** A band of the EQ editor changed ("frequency", "gain", "qFactor" or "filterType"). */
        virtual void bandParameterChanged (int band, juce::String name, float value);
    };

    /** An unnamed panel on the context's definition object; no controls yet. */
    explicit VantricAudioEffectUI (const vesk::ObjConfig& config);
    ~VantricAudioEffectUI() override;

    /** Sets control number index to the value; the base does nothing. */
    virtual void setParameterValue (int index, float value);
    /** Sets control number index from a number, a boolean or an item id; the base does nothing. */
    virtual void setParameterState (int index, juce::var value);

    /** Adds a listener once (null is ignored); listeners are not owned and never removed, so
        they must outlive the panel. */
    void addListener (Listener* listener);

    /** Connects a slider to a definition attribute: its range ("min", "max", missing keys
        reading 0, step 1 when the panel's "integer" attribute is true), double-click value
        ("defaultvalue"), skew ("skew", not symmetric), the bound store value (told to the
        slider's listeners asynchronously), and every later store change (told to nobody).
        Each call adds one more store callback. */
    void bindSliderToAttribute (juce::Slider& slider, const juce::String& attributeName);

    /** The names of the definition attributes the panel binds its controls to. */
    const juce::StringArray& getControlNames() const noexcept { return controlNames; }
    /** Replaces the attribute names; takes effect at the next configure(). */
    void setControlNames (const juce::StringArray& names) { controlNames = names; }

    /** Knob i (null when there is none). */
    GrimforgeKnob* getKnob (int index) const noexcept { return knobs[index]; }
    /** Toggle button i (null when there is none). */
    juce::ToggleButton* getButton (int index) const noexcept { return buttons[index]; }
    /** Combo box i (null when there is none). */
    juce::ComboBox* getComboBox (int index) const noexcept { return comboBoxes[index]; }
    /** Label i of the first list (null when there is none). */
    juce::Label* getLabel (int index) const noexcept { return labels[index]; }
    /** Label i of the second list (null when there is none). */
    juce::Label* getSecondLabel (int index) const noexcept { return secondLabels[index]; }
    int getNumKnobs() const noexcept { return knobs.size(); }
    int getNumButtons() const noexcept { return buttons.size(); }
    int getNumComboBoxes() const noexcept { return comboBoxes.size(); }

    /** The panel itself. */
    juce::Component* getComponent() override { return this; }

protected:
    /** Tells every listener, the last added first. */
    void notifyParameterChanged (juce::String name, float value);
    /** Tells every listener of a band change, the last added first. */
    void notifyBandParameterChanged (int band, juce::String name, float value);

    /** Steps of bindSliderToAttribute after the store callback: range, double-click value, skew
        and the bound value. */
    void applyAttributeSettings (juce::Slider& slider, const juce::String& attributeName);

    /** Registers a store callback that moves the slider silently and writes "unusual value for
        slider" to the plug-in log for a value that is not a finite number. */
    void followBoundValueWithLog (juce::Slider& slider, const juce::String& attributeName);

    /** Makes the next knob (colour 0xffffff00, no variation range, layout style 0, captioned
        unless caption is empty) with its slider's component ID, range, value and suffix, and
        shows it. */
    GrimforgeKnob& addKnob (const juce::String& componentId, const juce::String& caption, double minimum, double maximum, double step, double initial, const juce::String& suffix = {});

    /** True for an index of a control list. */
    template <typename Control>
    static bool isIndexOf (const juce::OwnedArray<Control>& list, int index) noexcept
    {
        return juce::isPositiveAndBelow (index, list.size());
    }

    juce::StringArray controlNames;
    juce::OwnedArray<GrimforgeKnob> knobs;
    juce::OwnedArray<juce::ToggleButton> buttons;
    juce::OwnedArray<juce::ComboBox> comboBoxes;
    juce::OwnedArray<juce::Label> labels, secondLabels;

private:
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (VantricAudioEffectUI)
};
} // namespace vantric
