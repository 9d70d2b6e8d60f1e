/*
 * Keeps texts and values in two parallel arrays and passes each menu choice through
 * setSelectedIndex. A click builds the menu from the current items, and the asynchronous result
 * comes back as an index whose value goes to the callback before the button shows its text.
 */
#include "MultiSelectionControl.h"

#include <vesk_plugin/ui/ShowPopupMenuAsync.h>

namespace vesk
{
void MultiSelectionControl::addItem (const juce::String& itemText, const juce::var& itemValue)
{
    texts.add (itemText);
    values.add (itemValue);
    rebuild();
}

juce::String MultiSelectionControl::getItemText (int index) const
{
    return juce::isPositiveAndBelow (index, texts.size()) ? texts[index] : juce::String();
}

juce::var MultiSelectionControl::getItemValue (int index) const
{
    return juce::isPositiveAndBelow (index, values.size()) ? values.getReference (index) : juce::var();
}

void MultiSelectionControl::setSelectedIndex (int index)
{
    // Stored before the callback so that getSelectedIndex() already gives the new index there; it
    // is not range-checked, and an index outside the list yields a void value and an empty text.
    selectedIndex = index;

    if (onChange)
        onChange (getItemValue (index));

    refresh();
}

SimpleComboBox::SimpleComboBox()
{
    addAndMakeVisible (button);
    button.addListener (this);
}

SimpleComboBox::~SimpleComboBox()
{
    *alive = false;
}

juce::PopupMenu SimpleComboBox::buildMenu() const
{
    juce::PopupMenu menu;

    for (int i = 0; i < getNumItems(); ++i)
        menu.addItem (i + 1, getItemText (i));

    return menu;
}

void SimpleComboBox::handleMenuResult (int result)
{
    if (result > 0)
        setSelectedIndex (result - 1);
}

void SimpleComboBox::refresh()
{
    button.setButtonText (getItemText (getSelectedIndex()));
}

void SimpleComboBox::resized()
{
    button.setBounds (getLocalBounds());
}

void SimpleComboBox::buttonClicked (juce::Button*)
{
    // The control may be deleted while the menu is open, so the callback holds a weak reference
    // and tests it before using this.
    std::weak_ptr<bool> weakAlive = alive;
    showPopupMenuAsync (buildMenu(), juce::PopupMenu::Options().withTargetComponent (&button), [this, weakAlive] (int result)
                        {
                                   if (const auto stillAlive = weakAlive.lock(); stillAlive != nullptr && *stillAlive)
                                       handleMenuResult (result); });
}
} // namespace vesk
