#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class XmlTopBar;

namespace vesk
{
class LookAndFeelVK;
}

/** A text item of the top bar ("LOAD", "SAVE", "MENU") and the base of its other items: a
    button drawn as a rounded outline that brightens under the mouse, with its text in the
    embedded medium face. Its name and button text are both the given text. Message thread. */
class TbItem : public juce::Button
{
public:
    /** An item of the type (the index of its width in the bar's style) that runs the action
        when clicked. */
    TbItem (XmlTopBar& bar, int itemType, const juce::String& text, std::function<void()> action);
    ~TbItem() override;

    /** Runs the item's action. */
    void clicked() override;

    /** The outline (highlighted or not) and the text. */
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The shared outline: a rounded rectangle (corner 3, line 1.5) in the highlight or frame
        colour; leaves the highlight or text colour and the standard font set. */
    void paintFrame (juce::Graphics& g, bool isHighlighted);

    /** The index of this item's width in the bar's style. */
    int getItemType() const noexcept { return itemType; }

    /** The font item texts are drawn in (the embedded medium face). */
    juce::Font getItemFont() const { return itemFont; }

protected:
    /** The outline alone in the frame colour, for items that never highlight. */
    void paintPlainFrame (juce::Graphics& g);

    XmlTopBar& bar;
    /** The text area is the item's bounds reduced by this on every side. */
    const int margin = 2;

private:
    juce::SharedResourcePointer<vesk::LookAndFeelVK> lookAndFeel;
    juce::Font standardFont;
    std::function<void()> action;
    const int itemType;
    juce::Typeface::Ptr typeface;
    juce::Font itemFont;

    JUCE_DECLARE_NON_COPYABLE (TbItem)
};
