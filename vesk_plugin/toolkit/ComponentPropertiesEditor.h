#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
class XmlComponentInterface;

/** The rows of the "Properties" window for one control's component: Name, Width, Height, X and
    Y. Typing a width or height resizes the component in place; once the component is gone,
    edits change nothing. Message thread only. */
class ComponentPropertiesEditor : public juce::Component,
                                  private juce::Value::Listener
{
public:
    /** Rows for the owner's component, when it has one; 300 x 200. */
    explicit ComponentPropertiesEditor (XmlComponentInterface& owner);

    ~ComponentPropertiesEditor() override;

    void resized() override;

    /** The row titled so, or null. */
    juce::TextPropertyComponent* findRow (const juce::String& title) const;

    /** The component the rows describe; null once it is gone. */
    juce::Component* getEditedComponent() const noexcept { return component.getComponent(); }

private:
    void valueChanged (juce::Value&) override;

    juce::Value name, width, height, x, y;
    juce::PropertyPanel panel;
    juce::Array<juce::TextPropertyComponent*> rows;
    juce::Component::SafePointer<juce::Component> component;

    JUCE_DECLARE_NON_COPYABLE (ComponentPropertiesEditor)
};
} // namespace vesk
