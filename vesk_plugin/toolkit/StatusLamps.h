#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
/** A vertical list of named lamps, at most one lit; a click reports the item's index. */
class StatusLamps : public juce::Component,
                    public juce::Button::Listener
{
public:
    /** One lamp with its name beside it. */
    class Item : public juce::Button
    {
    public:
        Item (const juce::String& name, juce::Colour colour);

        juce::Colour lampColour;
        juce::String lampName;
        bool lit = false;

        void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
    };

    StatusLamps() = default;
    ~StatusLamps() override;

    /** Appends a lamp and lays the list out again. */
    void addItem (const juce::String& name, juce::Colour colour);
    /** Lights the item at the index (none when out of range), repainting only items that change. */
    void setLit (int index);
    /** Lights or darkens one item, repainting when it changes. */
    void setItemLit (int index, bool lit);
    /** The lit index as last set (-1 at first). */
    int getLitIndex() const noexcept { return litIndex; }

    int getNumItems() const noexcept { return items.size(); }
    Item* getItem (int index) const noexcept { return items[index]; }

    /** Called with the clicked item's index. */
    std::function<void (int)> onItemClicked;

    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    juce::OwnedArray<Item> items;
    int litIndex = -1;

    JUCE_DECLARE_NON_COPYABLE (StatusLamps)
};
} // namespace vesk
