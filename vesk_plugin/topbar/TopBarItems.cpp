/*
 * Draws the top bar's items and forwards their clicks to callbacks given at construction. Colours
 * come from the bar's look at paint time, and the two A/B items read the current alternate from
 * the bar's target, which may be null. TbABToggle asks for it on every paint, whereas TbAB draws
 * stored labels and needs updateLabels after a change.
 */
#include "TopBarItems.h"

#include "XmlTopBar.h"

#include <vesk_plugin/presets/ConfigurationTarget.h>
#include <vesk_plugin/toolkit/ArrowPath.h>
#include <vesk_plugin/ui/LookAndFeelDrawing.h>

namespace vesk
{
namespace
{
    // A square of the given side centred in the area.
    juce::Rectangle<float> centredSquare (juce::Rectangle<int> area, int side)
    {
        return area.toFloat().withSizeKeepingCentre ((float) side, (float) side);
    }
} // namespace

TbItem::TbItem (XmlTopBar& topBar, const juce::String& name, int type, std::function<void()> onClickCallback)
    : juce::Button (name)
    , bar (topBar)
    , font (getSharedStandardFont (0.0f))
    , callback (std::move (onClickCallback))
    , itemType (type)
{
}

// Leaves the text colour and font set on the graphics context; callers draw their text or arrow
// straight afterwards and rely on both.
void TbItem::paintFrame (juce::Graphics& g, bool isMouseOver)
{
    const auto& look = bar.getLook();
    g.setColour (isMouseOver ? look.highlight : look.outline);
    g.drawRoundedRectangle (getLocalBounds().toFloat(), 3.0f, 1.5f);
    g.setColour (isMouseOver ? look.highlight : look.text);
    g.setFont (font);
}

void TbItem::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    paintFrame (g, isMouseOver);
    g.drawText (getButtonText(), getTextArea(), juce::Justification::centred, true);
}

void TbItem::clicked()
{
    // The name item is built with an empty callback, and calling an empty std::function would
    // throw.
    if (callback)
        callback();
}

//==============================================================================
TbLogo::TbLogo (XmlTopBar& topBar, std::function<void()> onClickCallback)
    : TbItem (topBar, "Logo", 0, std::move (onClickCallback))
{
}

void TbLogo::paintButton (juce::Graphics& g, bool, bool)
{
    // Hovering is ignored here, so paintFrame with its highlight colours is not used.
    const auto& look = bar.getLook();
    g.setColour (look.outline);
    g.drawRoundedRectangle (getLocalBounds().toFloat(), 3.0f, 1.5f);
    g.setColour (look.text);
    g.setFont (font);
    g.drawText ("Vantric | Routing Test", getTextArea(), juce::Justification::centred, true);
}

//==============================================================================
TbName::TbName (XmlTopBar& topBar)
    : TbItem (topBar, "Name", 1, {})
{
    setComponentID ("top_bar_name");
}

void TbName::setPresetName (const juce::String& name)
{
    // Setting the same name again repaints without a flash; a different name during a flash
    // restarts it at full strength.
    if (name != presetName)
    {
        presetName = name;
        brightnessFactor = 1.4f;
        startTimer (50);
    }

    repaint();
}

void TbName::advanceFlash()
{
    // Each step takes off 4 percent. From 1.4 the eighth step gives about 1.01 and the ninth about
    // 0.97, which ends the flash; at one step per 50 ms that is roughly 450 ms.
    brightnessFactor *= 0.96f;

    if (brightnessFactor < 1.0f)
    {
        stopTimer();
        // The last step undershoots, so the factor is put back to exactly 1 to show the text in
        // its normal colour.
        brightnessFactor = 1.0f;
    }

    repaint();
}

void TbName::paintButton (juce::Graphics& g, bool, bool)
{
    const auto& look = bar.getLook();
    g.setColour (look.outline);
    g.drawRoundedRectangle (getLocalBounds().toFloat(), 3.0f, 1.5f);
    g.setColour (look.text.withMultipliedBrightness (brightnessFactor));
    g.setFont (font);
    g.drawText (presetName, getTextArea(), juce::Justification::centred, true);
}

//==============================================================================
TbNextPrev::TbNextPrev (XmlTopBar& topBar, int arrowDirection, int type, std::function<void()> onClickCallback)
    : TbItem (topBar, "Name", type, std::move (onClickCallback))
    , direction (arrowDirection)
{
}

void TbNextPrev::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    paintFrame (g, isMouseOver);
    // The arrow's side follows the height alone: an item 24 pixels high gets a 20 pixel square,
    // however wide it is.
    const auto square = centredSquare (getLocalBounds(), getHeight() - 4);
    // Direction 1 selects arrow 2, left; any other value selects arrow 3, right.
    g.fillPath (makeArrowPath (direction == 1 ? 2 : 3, square));
}

//==============================================================================
TbABToggle::TbABToggle (XmlTopBar& topBar, std::function<void()> onClickCallback)
    : TbItem (topBar, "A", 4, std::move (onClickCallback))
{
}

juce::String TbABToggle::getShownName() const
{
    auto* target = bar.getTarget();
    // A missing target and an unnamed alternate both end up shown as "A".
    const auto name = target != nullptr ? target->getCurrentAlternateName() : juce::String();
    return name.isEmpty() ? juce::String ("A") : name;
}

void TbABToggle::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    paintFrame (g, isMouseOver);
    g.drawText (getShownName(), getTextArea(), juce::Justification::centred, true);
}

//==============================================================================
TbAB::TbAB (XmlTopBar& topBar, std::function<void()> onClickCallback)
    : TbItem (topBar, {}, 5, std::move (onClickCallback))
{
    // This queries the bar during construction, so the bar must already be able to answer
    // getTarget.
    updateLabels();
}

void TbAB::updateLabels()
{
    auto* target = bar.getTarget();
    // The current alternate goes first. Anything other than exactly "B", including no target,
    // gives the order A then B.
    const auto isB = target != nullptr && target->getCurrentAlternateName() == "B";
    labels[0] = isB ? "B" : "A";
    labels[1] = isB ? "A" : "B";
    repaint();
}

void TbAB::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    paintFrame (g, isMouseOver);
    const auto area = getTextArea();
    g.drawText (labels[0], area, juce::Justification::centredLeft, true);
    g.drawText (labels[1], area, juce::Justification::centredRight, true);
    // The square takes its side from the text area's height but is centred in the whole item,
    // between the two labels.
    g.fillPath (makeArrowPath (3, centredSquare (getLocalBounds(), area.getHeight() - 4)));
}
} // namespace vesk
