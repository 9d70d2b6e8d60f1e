/*
 * Paints JUCE's stock widgets in one dark style and supplies the fonts and sizes that go with it.
 * The constructor fills the palette of colour ids; the drawing methods read many of their colours
 * back through findColour, so a colour set on a single component or on this object wins there,
 * while other colours are fixed in the code. Typefaces and the alert wordmark come from the shared
 * assets object. makeDefault installs the object as the desktop's fallback on the message thread,
 * and the destructor takes that back. The tab methods depend on each other's font size and margins
 * and have to be changed together.
 */
#include "LookAndFeelVK.h"

#include <cmath>

#include <vesk_plugin/ui/ColoursVK.h>
#include <vesk_plugin/ui/LookAndFeelDrawing.h>
#include <vesk_plugin/ui/SliderLabelCompVerticalBar.h>

namespace vesk
{
namespace
{
    const juce::Colour menuBackground (0xff242e3a);
    // Besides filling the palette, this colour is painted directly behind selected file rows, so
    // changing the popup menu's colour id leaves those rows as they are.
    const juce::Colour highlight (0xff884c4f);
    const juce::Colour alertBackground (0xff2e2e2e);

    // Whether any line of layout, drawn from origin, reaches into area.
    bool isCoveredByText (const juce::TextLayout& layout, juce::Point<float> origin, const juce::Rectangle<float>& area)
    {
        for (int i = 0; i < layout.getNumLines(); ++i)
        {
            // Lines are tested one by one, not as one box round the whole text: a short first line
            // can leave a corner free even when a line further down is wide.
            const auto& line = layout.getLine (i);
            const auto xs = line.getLineBoundsX();
            const auto ys = line.getLineBoundsY();
            // A line's bounds are relative to the layout; adding origin brings them into the
            // coordinates that area is given in.
            const juce::Rectangle<float> bounds (origin.x + xs.getStart(), origin.y + ys.getStart(), xs.getLength(), ys.getLength());
            if (bounds.intersects (area))
                return true;
        }
        return false;
    }
} // namespace

// Goes up in the constructor and down at the end of the destructor; atomic, so that objects made
// or deleted on different threads do not lose a count.
std::atomic<int> LookAndFeelVK::liveInstances{0};

LookAndFeelVK::LookAndFeelVK()
{
    ++liveInstances;

    setColour (juce::Label::textColourId, ColoursVK::textDim);
    setColour (juce::TextButton::textColourOnId, ColoursVK::text);
    setColour (juce::TextButton::textColourOffId, ColoursVK::background.withMultipliedBrightness (0.7f));
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::yellow);
    setColour (juce::Slider::trackColourId, juce::Colours::darkgrey);
    setColour (juce::CaretComponent::caretColourId, juce::Colours::sandybrown);
    setColour (juce::ScrollBar::backgroundColourId, juce::Colours::black);
    setColour (juce::ScrollBar::trackColourId, juce::Colours::darkgrey);
    setColour (juce::ScrollBar::thumbColourId, juce::Colours::lightgrey);
    // The alpha of 0x80 lets about half of what lies behind the box show through, because
    // drawComboBox fills with this colour as it is.
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x80101010));
    setColour (juce::ComboBox::textColourId, juce::Colours::grey);
    setColour (juce::PopupMenu::backgroundColourId, menuBackground);
    setColour (juce::PopupMenu::textColourId, juce::Colours::lightgrey);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, highlight);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::AlertWindow::backgroundColourId, alertBackground);
    setColour (juce::AlertWindow::outlineColourId, ColoursVK::text);
    setColour (juce::AlertWindow::textColourId, ColoursVK::text);
    setColour (juce::TextEditor::backgroundColourId, alertBackground);
    setColour (juce::TextEditor::textColourId, ColoursVK::text);
    setColour (juce::TextEditor::highlightedTextColourId, ColoursVK::text);
    setColour (juce::TextEditor::focusedOutlineColourId, ColoursVK::text);
    setColour (juce::TextEditor::highlightColourId, highlight);
    setColour (juce::TextEditor::shadowColourId, juce::Colours::black.withAlpha (0.3f));
}

LookAndFeelVK::~LookAndFeelVK()
{
    // Desktop keeps only a weak reference to its default: a deleted default would leave every
    // component without a look-and-feel to fall back on. One never made default leaves the
    // desktop alone (asking for it would make one).
    if (isMadeDefault && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        auto& desktop = juce::Desktop::getInstance();

        // Another look may have been made the default since; that one stays. Passing null sends
        // the desktop back to JUCE's built-in look.
        if (&desktop.getDefaultLookAndFeel() == this)
            desktop.setDefaultLookAndFeel (nullptr);
    }

    --liveInstances;
}

// Makes this object the look that components without one of their own fall back on. The desktop
// takes no ownership, so the caller keeps the object alive for as long as it is to serve; the flag
// set here tells the destructor that the desktop may have to be reset.
void LookAndFeelVK::makeDefault()
{
    JUCE_ASSERT_MESSAGE_THREAD
    isMadeDefault = true;
    juce::Desktop::getInstance().setDefaultLookAndFeel (this);
}

juce::Font LookAndFeelVK::getStandardFont() const
{
    return juce::Font ("Segoe UI", "Bold", 13.5f);
}

// JUCE asks the default look-and-feel for the typeface of a font, so the faces chosen here reach
// fonts in general only once makeDefault has been called. The name "FontAwesome" is caught first,
// because the flaticon face is held apart from the set that getFaces offers.
juce::Typeface::Ptr LookAndFeelVK::getTypefaceForFont (const juce::Font& font)
{
    if (font.getTypefaceName() == "FontAwesome")
        return assets->flaticon;

    return assets->getFaces().getFaceFor (font);
}

//==============================================================================
void LookAndFeelVK::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOver, bool isButtonDown)
{
    // The two effects multiply: a button that is both hovered over and pressed is drawn at 0.9 *
    // 0.8 = 0.72 of its brightness.
    auto m = isMouseOver ? 0.9f : 1.0f;
    if (isButtonDown)
        m *= 0.8f;

    const auto base = ColoursVK::textDim.withMultipliedBrightness (m);
    const auto height = (float) button.getHeight();

    // Runs from top to bottom. The two inner stops keep the upper part nearly flat: brightness
    // falls to 95% at 45% of the height and to 90% at 55%, then drops to 70% over the rest, which
    // gives the face a soft edge across its middle.
    juce::ColourGradient gradient (base, 0.0f, 0.0f, base.withMultipliedBrightness (0.7f), 0.0f, height, false);
    gradient.addColour (0.45, base.withMultipliedBrightness (0.95f));
    gradient.addColour (0.55, base.withMultipliedBrightness (0.9f));
    g.setGradientFill (gradient);

    const auto area = button.getLocalBounds().toFloat().reduced (1.0f, 1.0f);
    // A corner radius of half the button's height turns its ends into half circles.
    g.fillRoundedRectangle (area, height / 2.0f);
}

juce::Font LookAndFeelVK::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Nine tenths of the height, but no more than 15: a button 12 high gets a font of 10.8, one 30
    // high gets 15.
    return getStandardFont().withHeight (juce::jmin ((float) buttonHeight * 0.9f, 15.0f));
}

// The height used for the side indents is passed apart from the font, so that a caller can draw
// with one font and keep the indents of another.
void LookAndFeelVK::drawTextButtonText (juce::Graphics& g, juce::TextButton& button, const juce::Font& font, float indentFontHeight, juce::Colour colour)
{
    g.setFont (font);
    g.setColour (colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto yIndent = juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
    const auto cornerSize = juce::jmin (width, height) / 2;
    const auto fontHeight = juce::roundToInt (indentFontHeight * 0.6f);
    // A side joined to a neighbouring button gets a smaller indent. For a button of 80 by 20 with
    // a font height of 15, fontHeight is 9 and cornerSize 10: a free side is indented by 2 + 10 /
    // 2 = 7, a joined one by 2 + 10 / 4 = 4. With two free sides 66 pixels are left for the text.
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = width - leftIndent - rightIndent;

    // On a very narrow button the indents can use up the whole width; no text is drawn then.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - yIndent * 2, juce::Justification::centred, 2);
}

void LookAndFeelVK::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    drawTextButtonText (g, button, font, font.getHeight(), colour);
}

void LookAndFeelVK::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto bounds = button.getLocalBounds();

    if (button.hasKeyboardFocus (true))
    {
        g.setColour (button.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (bounds, 1);
    }

    const auto on = button.getToggleState();
    // The whole area shows the state, yellow for on and dark grey for off, so the label goes over
    // it instead of beside a tick box.
    g.setColour (on ? juce::Colours::yellow : juce::Colours::darkgrey);
    g.fillRect (bounds);
    g.setColour (on ? ColoursVK::text : juce::Colour (0xff202020));
    g.drawRect (bounds, 1);

    g.setFont (juce::jmin ((float) button.getHeight() * 0.75f, 15.0f));
    g.setColour (juce::Colours::black.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText (button.getButtonText(), bounds, juce::Justification::centred, 10);
}

//==============================================================================
void LookAndFeelVK::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&, const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription, const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected, int, juce::DirectoryContentsDisplayComponent&)
{
    if (isItemSelected)
        g.fillAll (highlight);

    // The icon pointer may be null and the image may be invalid; both cases get the drawn marker
    // instead.
    const auto hasIcon = icon != nullptr && icon->isValid();

    if (hasIcon)
    {
        g.setColour (ColoursVK::background);
        g.drawImageWithin (*icon, 2, 2, 18, height - 4, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, true);
    }
    else
    {
        g.setColour (isItemSelected ? ColoursVK::text : ColoursVK::textDim);
        // The marker is centred on x = 11, the middle of the icon column (2 to 20), so rows with
        // and without icons line up. A row 20 high gives a side of 8, a row 15 high a side of 6.
        const auto side = juce::jmin (8.0f, (float) height * 0.4f);
        const juce::Rectangle<float> marker (11.0f - side / 2.0f, ((float) height - side) / 2.0f, side, side);

        // Directories get an outlined square, files a filled dot of three fifths of its side, such
        // as 4.8 for a side of 8.
        if (isDirectory)
            g.drawRect (marker, 1.5f);
        else
            g.fillEllipse (marker.reduced (side * 0.2f));
    }

    g.setColour (isItemSelected ? ColoursVK::text : ColoursVK::textDim);
    g.setFont ((float) height * 0.7f);

    // Narrow lists have no room for the size and time columns, and a directory shows neither, so
    // the name may use the whole row.
    if (width < 451 || isDirectory)
    {
        g.drawFittedText (filename, 22, 0, width - 22, height, juce::Justification::centredLeft, 1, 0.7f);
        return;
    }

    g.drawFittedText (filename, 22, 0, juce::roundToInt ((float) width * 0.7f) - 22, height, juce::Justification::centredLeft, 1, 0.7f);

    g.setFont ((float) height * 0.5f);
    g.setColour (ColoursVK::background);
    // The name ends at 70% of the width, the size takes the next 10% and the time the last 20%,
    // both less a gap of 8. At a width of 500 the size starts at 350 and is 42 wide, the time
    // starts at 400 and is 92 wide.
    const auto sizeX = juce::roundToInt ((float) width * 0.7f);
    const auto timeX = juce::roundToInt ((float) width * 0.8f);
    g.drawText (fileSizeDescription, sizeX, 0, juce::roundToInt ((float) width * 0.1f) - 8, height, juce::Justification::centredRight, true);
    g.drawText (fileTimeDescription, timeX, 0, juce::roundToInt ((float) width * 0.2f) - 8, height, juce::Justification::centredRight, true);
}

void LookAndFeelVK::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour, bool isOpen, bool)
{
    auto side = (int) (0.7f * juce::jmin (area.getWidth(), area.getHeight(), 16.0f));
    // Forces an odd side, so that the bars have a middle pixel to lie on: an area of 12 gives 8.4,
    // cut to 8 and raised to 9; areas of 16 and more give 11.
    side |= 1;

    // Whole pixel edges keep the one-pixel outline sharp when the centre of the area falls between
    // pixels.
    const auto box = juce::Rectangle<float> ((float) side, (float) side).withCentre (area.getCentre()).getSmallestIntegerContainer().toFloat();
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (box);
    g.setColour (findColour (juce::PopupMenu::textColourId));
    g.drawRect (box, 1.0f);

    const auto bar = juce::jmax (1.0f, (float) side / 9.0f);
    const auto inset = (float) side * 0.25f;
    g.fillRect (box.getX() + inset, box.getCentreY() - bar / 2.0f, box.getWidth() - inset * 2.0f, bar);

    // The horizontal bar alone is the minus of an open node; a closed one gets the vertical bar
    // too, which makes it a plus.
    if (!isOpen)
        g.fillRect (box.getCentreX() - bar / 2.0f, box.getY() + inset, bar, box.getHeight() - inset * 2.0f);
}

//==============================================================================
void LookAndFeelVK::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    fillVerticalGradient (g, textArea, alert.findColour (juce::AlertWindow::backgroundColourId), 0.8f);
    g.fillRect (g.getClipBounds());

    auto indent = 0;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        auto iconSize = juce::jmin (alert.getHeight() + 20, 130);

        // Extra components or more than two buttons take up height below the text, so the icon is
        // then held to the text's height plus 50.
        if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
            iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

        // A tenth of the icon hangs over the top left corner: dividing by -10 puts a size of 120
        // at -12, so it reaches from -12 to 108 both across and down.
        const juce::Rectangle<int> iconRect (iconSize / -10, iconSize / -10, iconSize, iconSize);
        juce::Path icon;
        juce::Colour colour;
        char character;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            colour = juce::Colour (0x55ff5555);
            character = '!';
            icon.addTriangle ((float) iconRect.getCentreX(), (float) iconRect.getY(), (float) iconRect.getRight(), (float) iconRect.getBottom(), (float) iconRect.getX(), (float) iconRect.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
        }
        else
        {
            colour = ColoursVK::text.withAlpha (0.2f);
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (iconRect.toFloat());
        }

        // The glyph cuts the shape: even-odd filling of the two outlines together.
        juce::GlyphArrangement glyph;
        // The limits keep the height within the range JUCE accepts for a font, however small the
        // alert is.
        const auto glyphHeight = juce::jlimit (0.1f, 10000.0f, (float) iconRect.getHeight() * 0.9f);
        glyph.addFittedText (juce::Font (glyphHeight, juce::Font::bold), juce::String::charToString ((juce::juce_wchar) (juce::uint8) character), (float) iconRect.getX(), (float) iconRect.getY(), (float) iconRect.getWidth(), (float) iconRect.getHeight(), juce::Justification::centred, false);
        glyph.createPath (icon);
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);

        // Moves the text to the right of the icon's corner; without an icon it stays 0. The test
        // for the wordmark and the drawing of the text both use this value and have to agree, or
        // the test would look at the wrong place.
        indent = 80;

        // The wordmark only in the top right corner, and only where the text leaves it room: a
        // copy fitted across the top (as the framework's dark look had) lay over the title and
        // the first line, which start there.
        const auto& wordmark = assets->alertWordmark;
        // An invalid image measures 0 by 0, so this rectangle can be worked out before isValid is
        // asked.
        const auto corner = juce::Rectangle<int> (alert.getWidth() - wordmark.getWidth(), 0, wordmark.getWidth(), wordmark.getHeight()).toFloat();
        if (wordmark.isValid() && !isCoveredByText (textLayout, {(float) (textArea.getX() + indent), (float) textArea.getY()}, corner))
        {
            // Images take the current colour's opacity: the icon's would make the wordmark faint.
            g.setOpacity (1.0f);
            g.drawImageAt (wordmark, (int) corner.getX(), 0);
        }
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (textArea.getX() + indent, textArea.getY(), textArea.getWidth() - indent, textArea.getHeight()).toFloat());

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (0, 0, alert.getWidth(), alert.getHeight());
}

int LookAndFeelVK::getAlertBoxWindowFlags()
{
    // The title bar flag is left out: the system adds no bar, and the outline that drawAlertBox
    // paints is the window's edge.
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
}

int LookAndFeelVK::getAlertWindowButtonHeight()
{
    return 20;
}

juce::Font LookAndFeelVK::getAlertWindowMessageFont()
{
    return juce::Font (15.0f);
}

juce::Font LookAndFeelVK::getAlertWindowFont()
{
    return juce::Font (12.0f);
}

//==============================================================================
void LookAndFeelVK::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto background = findColour (juce::PopupMenu::backgroundColourId);
    g.fillAll (background);

    g.setColour (background.withMultipliedBrightness (0.9f));
    // Darkens one row in three (y = 0, 3, 6 and so on) by a tenth, which gives the menu fine
    // stripes.
    for (int y = 0; y < height; y += 3)
        g.fillRect (0, y, width, 1);

    // The border is the text colour at a fifth of its opacity, so it follows a changed palette
    // without a colour id of its own.
    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.2f));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font LookAndFeelVK::getPopupMenuFont()
{
    return getSharedStandardFont (1.5f);
}

void LookAndFeelVK::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));

    const auto outline = box.findColour (juce::ComboBox::outlineColourId);
    // The argument false leaves out children: while the box's label or its editor has the focus,
    // the thin outline is drawn.
    if (box.hasKeyboardFocus (false) && box.isEnabled())
    {
        g.setColour (outline.withMultipliedBrightness (1.3f));
        g.drawRect (0, 0, width, height, 2);
    }
    else
    {
        g.setColour (outline);
        g.drawRect (0, 0, width, height, 1);
    }

    // A disabled box shows no arrow, as a sign that it will not open.
    if (!box.isEnabled())
        return;

    juce::Path arrow;
    // Points down and takes up the left 80% of the button's width. A button at x = 100, y = 0 of
    // 20 by 20 gives a top edge from 100 to 116 at y = 3 and a tip at (108, 16).
    arrow.addTriangle ((float) buttonX, (float) buttonY + 3.0f, (float) buttonX + 0.8f * (float) buttonW, (float) buttonY + 3.0f, (float) buttonX + 0.4f * (float) buttonW, (float) (buttonY + buttonH) - 4.0f);
    g.setColour (juce::Colours::grey);
    g.fillPath (arrow);
}

void LookAndFeelVK::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Leaves a part about as wide as the box is high for the arrow: in a box of 120 by 20 the
    // label is 103 wide and ends at x = 104.
    label.setBounds (1, 1, box.getWidth() - box.getHeight() + 3, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void LookAndFeelVK::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // A vertical bar gets only a flat dark ground here, with no position and no thumb. The bevel
    // for this style in drawLinearSliderBackground is therefore reached only by a direct call to
    // that method.
    if (style == juce::Slider::LinearBarVertical)
    {
        g.fillAll (juce::Colours::darkgrey.withBrightness (0.1f));
        return;
    }

    // The background comes first, since the thumb has to lie on top of the track and its filled
    // part.
    drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void LookAndFeelVK::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style == juce::Slider::LinearBarVertical)
    {
        drawInsetBevel (g, juce::Rectangle<int> (x, y, width, height).toFloat(), 2.0f);
        return;
    }

    // The scale and track below are laid out for a horizontal slider only; the remaining styles
    // keep JUCE's own background.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V3::drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    for (int i = 0; i <= 10; ++i)
    {
        const auto major = i == 0 || i == 5 || i == 10;
        // Eleven marks, spread so that the first and last stay inside the slider. With x = 0 and a
        // width of 102 they run from 1.5 by way of 51.5 to 101.5; the added half puts a line one
        // pixel thick on a single pixel column instead of blurring it over two.
        const auto tx = (float) juce::roundToInt ((float) (i * (width - 2)) / 10.0f + (float) x + 1.0f) + 0.5f;
        g.setColour (juce::Colours::grey.withAlpha (major ? 0.6f : 0.2f));
        g.drawLine (tx, (float) y, tx, (float) (y + height), major ? 1.5f : 1.0f);
    }

    const juce::Rectangle<float> track ((float) x, (float) y + (float) height / 2.0f - 2.0f, (float) width, 4.0f);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillRoundedRectangle (track, 2.0f);

    // The filled part is at full brightness only while the mouse is over the slider or dragging
    // it; otherwise it is dimmed to 70%.
    const auto lit = slider.isMouseOverOrDragging();
    auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    if (!lit)
        fill = fill.withMultipliedBrightness (0.7f);

    g.setColour (fill);
    // The clamp keeps the filled part on the track when the position lies beyond either end; at
    // the left end it is empty.
    g.fillRoundedRectangle (track.withRight (juce::jlimit (track.getX(), track.getRight(), sliderPos)), 2.0f);
}

void LookAndFeelVK::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float, const juce::Slider::SliderStyle style, juce::Slider&)
{
    juce::Point<float> point;

    // sliderPos is an x for a horizontal slider and a y for a vertical one; the other coordinate
    // is the middle of the slider. Other styles return without a thumb.
    if (style == juce::Slider::LinearHorizontal)
        point = {sliderPos, (float) y + (float) height / 2.0f};
    else if (style == juce::Slider::LinearVertical)
        point = {(float) x + (float) width / 2.0f, sliderPos};
    else
        return;

    drawGlassPointer (g, point.x - 5.0f, point.y, 10.0f, juce::Colours::grey, 0.1f, 0);
}

// Makes the value label of a slider, which takes ownership of it. Vertical bars get a label class,
// a font and an outline of their own.
juce::Label* LookAndFeelVK::createSliderTextBox (juce::Slider& slider)
{
    const auto style = slider.getSliderStyle();
    const auto verticalBar = style == juce::Slider::LinearBarVertical;
    const auto bar = verticalBar || style == juce::Slider::LinearBar;

    // The cast gives both branches of the conditional one pointer type; the two label classes
    // would not convert to each other.
    juce::Label* label = verticalBar ? static_cast<juce::Label*> (new SliderLabelCompVerticalBar()) : new SliderLabelComp();
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, ColoursVK::textDim);

    if (verticalBar)
    {
        label->setColour (juce::Label::outlineColourId, juce::Colour (0xff505050));
        label->setFont (juce::Font (10.0f));
    }
    else
    {
        label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        label->setFont (getSharedStandardFont (1.0f));
    }

    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    // The TextEditor colours are meant for the editor that the label opens while a value is typed.
    // On bar styles its background is kept at 0.7 opacity, because the label lies over the bar
    // itself.
    label->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::TextEditor::backgroundColourId, slider.findColour (juce::Slider::textBoxBackgroundColourId).withAlpha (bar ? 0.7f : 1.0f));
    label->setColour (juce::TextEditor::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    return label;
}

//==============================================================================
void LookAndFeelVK::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (juce::Colours::black.withAlpha (0.8f));
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.append (text, juce::Font (12.0f), ColoursVK::text);

    juce::TextLayout layout;
    // Text wraps within 300 pixels into lines of similar length, where a plain layout could leave
    // one full line and a single word below it.
    layout.createLayoutWithBalancedLineLengths (attributed, 300.0f);
    layout.draw (g, juce::Rectangle<float> ((float) width, (float) height).reduced (2.0f));
}

void LookAndFeelVK::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto area = button.getActiveArea().toFloat();
    const auto orientation = button.getTabbedButtonBar().getOrientation();
    const auto background = button.getTabBackgroundColour();
    const auto front = button.isFrontTab();

    if (front)
    {
        // Brightest at the bar's outer edge, darker where the tab meets the content.
        juce::Point<float> outer, inner;
        switch (orientation)
        {
            case juce::TabbedButtonBar::TabsAtTop:
                outer = area.getTopLeft(), inner = area.getBottomLeft();
                break;
            case juce::TabbedButtonBar::TabsAtBottom:
                outer = area.getBottomLeft(), inner = area.getTopLeft();
                break;
            case juce::TabbedButtonBar::TabsAtLeft:
                outer = area.getTopLeft(), inner = area.getTopRight();
                break;
            case juce::TabbedButtonBar::TabsAtRight:
            default:
                outer = area.getTopRight(), inner = area.getTopLeft();
                break;
        }

        g.setGradientFill (juce::ColourGradient (background.brighter (0.2f), outer, background.darker (0.1f), inner, false));
    }
    else
    {
        g.setColour (background);
    }

    g.fillRect (area);

    g.setColour (button.findColour (juce::TabbedButtonBar::tabOutlineColourId));
    const auto l = area.getX(), t = area.getY(), r = area.getRight() - 1.0f, b = area.getBottom() - 1.0f;

    // Each test leaves out the edge that faces the content, so three sides are outlined: tabs at
    // the top have no bottom line, tabs at the left no right line.
    if (orientation != juce::TabbedButtonBar::TabsAtBottom)
        g.drawLine (l, t, r + 1.0f, t);
    if (orientation != juce::TabbedButtonBar::TabsAtTop)
        g.drawLine (l, b + 1.0f, r + 1.0f, b + 1.0f);
    if (orientation != juce::TabbedButtonBar::TabsAtRight)
        g.drawLine (l, t, l, b + 1.0f);
    if (orientation != juce::TabbedButtonBar::TabsAtLeft)
        g.drawLine (r + 1.0f, t, r + 1.0f, b + 1.0f);

    // Being disabled outranks the mouse: such a tab stays at 0.3 even while hovered over.
    const auto alpha = !button.isEnabled() ? 0.3f : ((isMouseOver || isMouseDown) ? 1.0f : 0.8f);
    const auto& bar = button.getTabbedButtonBar();
    const auto textColourId = front ? juce::TabbedButtonBar::frontTextColourId : juce::TabbedButtonBar::tabTextColourId;
    // Only a colour set on the bar itself counts here; without one the text takes a colour that
    // contrasts with the tab, so it stays readable on any tab background.
    auto colour = bar.isColourSpecified (textColourId) ? bar.findColour (textColourId) : background.contrasting();

    const auto vertical = orientation == juce::TabbedButtonBar::TabsAtLeft || orientation == juce::TabbedButtonBar::TabsAtRight;
    // Length runs along the bar and depth across it, so the text of a vertical tab is laid out as
    // if the tab lay flat and is turned afterwards: a left tab 30 wide and 100 high has length 100
    // and depth 30.
    const auto length = vertical ? area.getHeight() : area.getWidth();
    const auto depth = vertical ? area.getWidth() : area.getHeight();
    const auto layout = layoutTabText (button.getButtonText(), length, depth, colour.withMultipliedAlpha (alpha));

    // Puts the transform back when the method ends, so that later drawing with g is not shifted or
    // turned.
    const juce::Graphics::ScopedSaveState state (g);
    // The move to the tab's centre has to come before the rotation: JUCE applies an added
    // transform inside those already set, so the text turns about the centre of its own tab. Left
    // tabs then read upwards and right tabs downwards.
    g.addTransform (juce::AffineTransform::translation (area.getCentreX(), area.getCentreY()));

    if (orientation == juce::TabbedButtonBar::TabsAtLeft)
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi));
    else if (orientation == juce::TabbedButtonBar::TabsAtRight)
        g.addTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi));

    // The rectangle is centred on the origin, which is now the middle of the tab.
    layout.draw (g, {-length / 2.0f, -depth / 2.0f, length, depth});
}

namespace
{
    // The free space at each end of a tab's text: 4.5 for a depth of 30, and never under 2. The
    // best width and the text layout both use it, so a tab given its best width does not shrink
    // its label on account of the margins.
    float tabTextMargin (float depth)
    {
        return juce::jmax (2.0f, depth * 0.15f);
    }
} // namespace

int LookAndFeelVK::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    const auto depth = (float) tabDepth;
    // Measures with the same font height, 0.6 of the depth, and the same trimmed text as
    // layoutTabText; a change to one of them has to be made in the other as well.
    const auto textWidth = juce::Font (depth * 0.6f).getStringWidthFloat (button.getButtonText().trim());
    auto width = (int) std::ceil (textWidth + 2.0f * tabTextMargin (depth)) + 2 * getTabButtonSpaceAroundImage();

    // On a vertical bar the tab's length runs downwards, so it is the extra component's height
    // that lengthens the tab.
    if (auto* extra = button.getExtraComponent())
        width += button.getTabbedButtonBar().isVertical() ? extra->getHeight() : extra->getWidth();

    // Keeps a tab between two and eight times its depth: at a depth of 30, from 60 to 240,
    // whatever the label's length.
    return juce::jlimit (tabDepth * 2, tabDepth * 8, width);
}

juce::TextLayout LookAndFeelVK::layoutTabText (const juce::String& text, float length, float depth, juce::Colour colour)
{
    // A label wider than its tab (a bar too short for every best width) would wrap onto a
    // second line, which a tab one line deep cuts off at top and bottom: the font shrinks until
    // the label fits between the margins.
    const auto trimmed = text.trim();
    // At least 1, so that a tab shorter than its two margins still gives a positive width to
    // shrink the font to.
    const auto room = juce::jmax (1.0f, length - 2.0f * tabTextMargin (depth));
    juce::Font font (juce::jmax (1.0f, depth * 0.6f));
    const auto width = font.getStringWidthFloat (trimmed);

    // Scales the height by the share of the width there is room for. With length 60 and depth 30
    // the room is 51 and the font 18: a label 102 wide gets a height of 9. Empty text has no width
    // and does not come here, so there is no division by zero.
    if (width > room)
        font.setHeight (juce::jmax (1.0f, font.getHeight() * room / width));

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.setWordWrap (juce::AttributedString::none);
    attributed.append (trimmed, font, colour);

    juce::TextLayout layout;
    // The full length is used, not room: the text is centred in it, and the shrinking above has
    // already kept the margins free.
    layout.createLayout (attributed, length);
    return layout;
}

//==============================================================================
void LookAndFeelVK::drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen, int width, int height)
{
    // The open/closed box takes three quarters of the height and is centred in it: a header 20
    // high gives a box of 15 at 2.5, and the name starts at 22.
    const auto buttonSize = (float) height * 0.75f;
    const auto indent = ((float) height - buttonSize) / 2.0f;
    drawTreeviewPlusMinusBox (g, {indent, indent, buttonSize, buttonSize}, juce::Colours::white, isOpen, false);

    const auto textX = juce::roundToInt (indent * 2.0f + buttonSize + 2.0f);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, (float) height * 0.7f), juce::Font::bold));
    g.drawText (name, textX, 0, width - textX - 4, height, juce::Justification::centredLeft, true);
}

void LookAndFeelVK::drawPropertyComponentBackground (juce::Graphics& g, int width, int height, juce::PropertyComponent& component)
{
    g.setColour (component.findColour (juce::PropertyComponent::backgroundColourId));
    // The lowest pixel row is left out, so what lies behind shows as a thin line between
    // properties.
    g.fillRect (0, 0, width, height - 1);
}

void LookAndFeelVK::drawPropertyComponentLabel (juce::Graphics& g, int, int, juce::PropertyComponent& component)
{
    g.setColour (component.findColour (juce::PropertyComponent::labelTextColourId).withMultipliedAlpha (component.isEnabled() ? 1.0f : 0.6f));
    g.setFont (11.0f);

    const auto content = getPropertyComponentContentPosition (component);
    // The name's column follows from the content's position: it starts at 3 and is 150 - 5 = 145
    // wide, which leaves 2 pixels before the editor.
    g.drawFittedText (component.getName(), 3, content.getY(), content.getX() - 5, content.getHeight(), juce::Justification::centredLeft, 2);
}

juce::Rectangle<int> LookAndFeelVK::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    // The names have a fixed column of 150 pixels, and the content takes the rest less a thin
    // edge: a property of 400 by 25 gives a content area of 249 by 22 at (150, 1).
    // drawPropertyComponentLabel reads its column from here.
    return {150, 1, component.getWidth() - 151, component.getHeight() - 3};
}

//==============================================================================
void LookAndFeelVK::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.fillAll (juce::Colour (0xff202020));
    g.setColour (findColour (juce::TableHeaderComponent::outlineColourId));

    // The argument true counts visible columns only, which is also what getColumnPosition's index
    // refers to. Each gets a line one pixel wide at its right edge.
    for (int i = header.getNumColumns (true); --i >= 0;)
        g.fillRect (header.getColumnPosition (i).getRight() - 1, 0, 1, header.getHeight() - 1);
}

void LookAndFeelVK::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName, int, int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags)
{
    // Pressing outranks hovering, with the same tint at a higher opacity (0x88 against 0x55).
    if (isMouseDown)
        g.fillAll (juce::Colour (0x8899aadd));
    else if (isMouseOver)
        g.fillAll (juce::Colour (0x5599aadd));

    auto textWidth = width - 4;

    if ((columnFlags & (juce::TableHeaderComponent::sortedForwards | juce::TableHeaderComponent::sortedBackwards)) != 0)
    {
        const auto triangleWidth = (float) height * 0.5f;
        const auto forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
        // Places the sort arrow 2 pixels from the right edge. In a column of 100 by 20 it is 10
        // wide, starts at 88 and runs from y = 7 to 13; it points up for a forward sort and down
        // for a backward one.
        const auto left = (float) width - triangleWidth - 2.0f;
        const auto top = (float) height * 0.35f, bottom = (float) height * 0.65f;

        juce::Path triangle;
        if (forwards)
            triangle.addTriangle (left + triangleWidth / 2.0f, top, left + triangleWidth, bottom, left, bottom);
        else
            triangle.addTriangle (left, top, left + triangleWidth, top, left + triangleWidth / 2.0f, bottom);

        g.setColour (juce::Colour (0x99000000));
        g.fillPath (triangle);
        // Shortens the name so that it does not run under the arrow: with left at 88 this is 84,
        // and the text, drawn from 4 with a width of 80, ends 4 pixels before it.
        textWidth = (int) left - 4;
    }

    g.setColour (juce::Colours::lightgrey);
    g.setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, (float) height * 0.5f), juce::Font::bold));
    g.drawFittedText (columnName, 4, 0, textWidth - 4, height, juce::Justification::centredLeft, 1);
}
} // namespace vesk
