#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
/** A list of items, each a text and a value, one of them selected; subclasses show it. */
class MultiSelectionControl : public juce::Component
{
public:
    MultiSelectionControl() = default;
    ~MultiSelectionControl() override = default;

    /** Appends an item; rebuild() runs. */
    void addItem (const juce::String& itemText, const juce::var& itemValue);
    /** The text of an item; empty out of range. */
    juce::String getItemText (int index) const;
    /** The value of an item; void out of range. */
    juce::var getItemValue (int index) const;
    int getNumItems() const noexcept { return texts.size(); }

    /** Selects the item, tells the change callback its value and shows the selection. */
    void setSelectedIndex (int index);
    int getSelectedIndex() const noexcept { return selectedIndex; }

    /** Called with the selected item's value. */
    std::function<void (const juce::var&)> onChange;

    /** Shows the selection. */
    virtual void refresh() = 0;
    /** Runs when the items change; nothing by default. */
    virtual void rebuild() {}

private:
    int selectedIndex = 0;
    juce::StringArray texts;
    juce::Array<juce::var> values;

    JUCE_DECLARE_NON_COPYABLE (MultiSelectionControl)
};

/** The items as a drop-down: a button with the selected text that opens a menu of them. The
    menu is shown asynchronously; its result reaches handleMenuResult. */
class SimpleComboBox : public MultiSelectionControl,
                       public juce::Button::Listener
{
public:
    SimpleComboBox();
    ~SimpleComboBox() override;

    /** The items as menu entries 1 to n. */
    juce::PopupMenu buildMenu() const;
    /** Entry e selects item e - 1; 0 (dismissed) changes nothing. */
    void handleMenuResult (int result);

    juce::TextButton& getButton() noexcept { return button; }

    void refresh() override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    juce::TextButton button;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (SimpleComboBox)
};
} // namespace vesk
