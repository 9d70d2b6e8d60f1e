/*
 * Copies a component's name and bounds into Values that the text rows edit directly. Width and
 * height edits come back through valueChanged, which resizes the component if it still exists.
 */
#include "ComponentPropertiesEditor.h"

#include "XmlComponentInterface.h"

namespace vesk
{
ComponentPropertiesEditor::ComponentPropertiesEditor (XmlComponentInterface& owner)
    : component (owner.getComponent())
{
    addAndMakeVisible (panel);

    if (auto* c = component.getComponent())
    {
        name = c->getName();
        width = c->getWidth();
        height = c->getHeight();
        x = c->getX();
        y = c->getY();

        const struct
        {
            juce::Value& value;
            const char* title;
            int maxChars;
        } table[] = {{name, "Name", 20}, {width, "Width", 6}, {height, "Height", 6}, {x, "X", 6}, {y, "Y", 6}};

        juce::Array<juce::PropertyComponent*> properties;

        for (const auto& row : table)
        {
            auto* text = new juce::TextPropertyComponent (row.value, row.title, row.maxChars, false);
            rows.add (text);
            properties.add (text);
        }

        // The panel takes ownership of the rows; the rows array only points at them for findRow.
        panel.addProperties (properties);
        // Listening starts after the initial values are set, so filling the rows causes no resize.
        width.addListener (this);
        height.addListener (this);
    }

    setSize (300, 200);
}

ComponentPropertiesEditor::~ComponentPropertiesEditor()
{
    width.removeListener (this);
    height.removeListener (this);
}

void ComponentPropertiesEditor::resized()
{
    panel.setBounds (getLocalBounds());
}

juce::TextPropertyComponent* ComponentPropertiesEditor::findRow (const juce::String& title) const
{
    for (auto* row : rows)
        if (row->getName() == title)
            return row;

    return nullptr;
}

void ComponentPropertiesEditor::valueChanged (juce::Value&)
{
    // Either edit applies both sizes. The typed text is converted to int, so "120" gives 120 and
    // text without a leading number gives 0.
    if (auto* c = component.getComponent())
        c->setSize ((int) width.getValue(), (int) height.getValue());
}
} // namespace vesk
