#include "ErrorWindow.h"

#include "CorpusmakerResources.h"

#include <cmath>

namespace corpusmaker
{
ErrorWindow::ErrorWindow (juce::Component& parent, const std::string& messageUtf8)
    : ErrorWindow (parent, messageUtf8, "OK", {}, nullptr)
{
}

ErrorWindow::ErrorWindow (juce::Component& parent, const std::string& messageUtf8, const juce::String& yesText, const juce::String& noText, std::function<void (bool)> answer)
    : box (CorpusmakerResources::getSkin (CorpusmakerResources::Skin::popupBox))
    , typeface (CorpusmakerResources::getTypeface())
    , text (juce::String::fromUTF8 (messageUtf8.data(), static_cast<int> (messageUtf8.size())), juce::Font (typeface).withHeight (14.0f))
    , onAnswer (std::move (answer))
{
    JUCE_ASSERT_MESSAGE_THREAD
    parent.addAndMakeVisible (this);

    okButton.setButtonText (yesText);
    noButton.setButtonText (noText);
    for (auto* button : {&okButton, &noButton})
    {
        button->setLookAndFeel (&lookAndFeel);
        button->addListener (this);
    }
    addAndMakeVisible (okButton);
    if (noText.isNotEmpty())
        addAndMakeVisible (noButton);

    textArea.setViewedComponent (&text, false);
    textArea.setScrollBarsShown (true, false);
    addAndMakeVisible (textArea);

    parentHeight = parent.getHeight() == 0 ? 625 : parent.getHeight();
    fitToText();
    setVisible (true);
    toFront (true);
}

void ErrorWindow::fitToText()
{
    // A long message would push OK below the parent's edge, where it cannot be pressed: such a
    // window moves up as far as it must.
    const auto okBottomInWindow = boxY + 40 + textAreaHeight() + 22;
    const auto top = juce::jmax (0, juce::jmin (static_cast<int> (parentHeight * 0.34), parentHeight - okBottomInWindow - bottomMargin));
    // Its own bounds clip its buttons and box too: past its usual height it grows to hold them.
    setBounds (0, top, width, juce::jmax (height, boxY + okBottomInWindow - 23));
    resized(); // the text may have grown within the same bounds
}

ErrorWindow::~ErrorWindow()
{
    for (auto* button : {&okButton, &noButton})
        button->setLookAndFeel (nullptr);
}

void ErrorWindow::deleteOpenWindows (juce::Component& parent)
{
    for (int i = parent.getNumChildComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<ErrorWindow*> (parent.getChildComponent (i)))
            delete window; // message windows own themselves; see the class comment
}

void ErrorWindow::buttonClicked (juce::Button* button)
{
    setVisible (false);
    if (onAnswer != nullptr)
    {
        const auto answer = std::move (onAnswer);
        onAnswer = nullptr;
        answer (button == &okButton);
    }
    // The button that called us is still on the stack: go once it has returned.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ErrorWindow> (this)]
                                     { delete safe.getComponent(); });
}

int ErrorWindow::textAreaHeight() const
{
    // As many lines as 34 characters a line make, or as the text lays out if it needs more (short
    // words wrap early, a list puts each name on a line of its own).
    const auto lines = text.getText().length() / 34 + 1;
    const auto byCharacters = lines * static_cast<int> (text.getFont().getHeight() + 1.0f);
    const auto needed = juce::jmax (byCharacters, text.getLayoutHeight (boxWidth - 2 * 15));
    // Past what the parent holds above OK the text scrolls, so that OK stays on the screen.
    const auto room = parentHeight - (boxY + 40) - 22 - bottomMargin;
    return juce::jmin (needed, room);
}

void ErrorWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.7f));
    okBottom = okButton.getBottom();
    g.drawImage (box, juce::Rectangle<int> (boxX, boxY, boxWidth, okBottom - 23).toFloat(), juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit));
}

void ErrorWindow::resized()
{
    const auto areaHeight = textAreaHeight();
    textArea.setBounds (boxX + static_cast<int> (boxWidth * 0.05), boxY + 20, boxWidth - 2 * 15, areaHeight);
    auto textWidth = textArea.getWidth();
    if (text.getLayoutHeight (textWidth) > areaHeight)
        textWidth -= textArea.getScrollBarThickness();
    text.setSize (textWidth, juce::jmax (areaHeight, text.getLayoutHeight (textWidth)));

    const auto okX = (boxWidth - 62) / 2 + boxX;
    const auto buttonY = boxY + 40 + areaHeight;
    if (noButton.isVisible())
    {
        okButton.setBounds (okX - 33, buttonY, 62, 22);
        noButton.setBounds (okX + 33, buttonY, 62, 22);
    }
    else
    {
        okButton.setBounds (okX, buttonY, 62, 22);
    }
}

ErrorWindow::MessageText::MessageText (const juce::String& messageToShow, const juce::Font& fontToUse)
    : message (messageToShow)
    , font (fontToUse)
{
    setInterceptsMouseClicks (false, false);
}

// Inside the margins a label keeps (1 above, 5 to each side).
juce::GlyphArrangement ErrorWindow::MessageText::layOut (int layoutWidth) const
{
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, message, 5.0f, 1.0f + font.getAscent(), static_cast<float> (layoutWidth - 10), juce::Justification::horizontallyCentred, 0.0f);
    return glyphs;
}

int ErrorWindow::MessageText::getLayoutHeight (int layoutWidth) const
{
    if (message.isEmpty())
        return 0;

    return static_cast<int> (std::ceil (layOut (layoutWidth).getBoundingBox (0, -1, true).getBottom())) + 1;
}

void ErrorWindow::MessageText::paint (juce::Graphics& g)
{
    // Characters of a script the embedded face lacks lay out as boxes until the machine's font
    // for them is found, then wider or narrower: the window fits itself to the text again.
    if (getLayoutHeight (getWidth()) > getHeight())
        juce::MessageManager::callAsync ([window = juce::Component::SafePointer<ErrorWindow> (findParentComponentOfClass<ErrorWindow>())]
                                         {
                                             if (window != nullptr)
                                                 window->fitToText(); });

    g.setColour (juce::Colours::white.withAlpha (0.65f));
    layOut (getWidth()).draw (g);
}
} // namespace corpusmaker
