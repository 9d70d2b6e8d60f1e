#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
class XmlTopBar;

/** One item of the framework top bar: a button drawn in the bar's colours, its text being its
    name, running a callback when clicked. Its type picks its width from the bar's look. */
class TbItem : public juce::Button
{
public:
    /** An item of the bar; the callback runs on each click. */
    TbItem (XmlTopBar& bar, const juce::String& name, int itemType, std::function<void()> onClickCallback);

    /** Frames the item (the highlight colour when the mouse is over it), then sets the colour
        and font for its content. */
    void paintFrame (juce::Graphics&, bool isMouseOver);

    /** Which width of the bar's look this item takes (0 to 8). */
    int getItemType() const noexcept { return itemType; }

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
    void clicked() override;

protected:
    /** The area text is drawn in. */
    juce::Rectangle<int> getTextArea() const { return getLocalBounds().reduced (textInset); }

    XmlTopBar& bar;
    int textInset = 2;
    juce::Font font;
    std::function<void()> callback;
    int itemType = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (TbItem)
};

/** The maker's logo text; a click opens the logo's web page. */
class TbLogo : public TbItem
{
public:
    TbLogo (XmlTopBar& bar, std::function<void()> onClickCallback);
    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
};

/** The current preset's name; a new name flashes brighter and fades back. */
class TbName : public TbItem,
               private juce::Timer
{
public:
    explicit TbName (XmlTopBar& bar);

    /** Shows the name; a different one starts the flash. */
    void setPresetName (const juce::String& name);

    /** The name shown. */
    const juce::String& getPresetName() const noexcept { return presetName; }

    /** 1 at rest, 1.4 at the start of a flash. */
    float getBrightnessFactor() const noexcept { return brightnessFactor; }

    /** One 50 ms step of the flash. */
    void advanceFlash();

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    void timerCallback() override { advanceFlash(); }

    juce::String presetName;
    float brightnessFactor = 1.0f;
};

/** Previous (direction 1) or next (direction 0) preset: an arrow pointing that way. */
class TbNextPrev : public TbItem
{
public:
    TbNextPrev (XmlTopBar& bar, int direction, int itemType, std::function<void()> onClickCallback);
    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

    /** 1 previous, 0 next. */
    const int direction;
};

/** The A/B switch: shows the current alternate's name ("A" when none). */
class TbABToggle : public TbItem
{
public:
    TbABToggle (XmlTopBar& bar, std::function<void()> onClickCallback);
    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

    /** The text shown. */
    juce::String getShownName() const;
};

/** The A/B copy: the current alternate's letter, an arrow, the other's letter. */
class TbAB : public TbItem
{
public:
    TbAB (XmlTopBar& bar, std::function<void()> onClickCallback);

    /** "A", "B" unless the current alternate is B, then "B", "A". */
    void updateLabels();

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

    /** The left (0) and right (1) letters. */
    const juce::String& getLabel (int side) const noexcept { return labels[side == 0 ? 0 : 1]; }

private:
    juce::String labels[2]{"A", "B"};
};
} // namespace vesk
