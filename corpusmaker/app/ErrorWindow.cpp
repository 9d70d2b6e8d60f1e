#include "ErrorWindow.h"

#include "CorpusmakerResources.h"

namespace corpusmaker
{
ErrorWindow::ErrorWindow (juce::Component& parent, const std::string& messageUtf8)
    : ErrorWindow (parent, messageUtf8, "OK", {}, nullptr)
{
}

ErrorWindow::ErrorWindow (juce::Component& parent, const std::string& messageUtf8, const juce::String& yesText, const juce::String& noText, std::function<void (bool)> answer)
    : box (CorpusmakerResources::getSkin (CorpusmakerResources::Skin::popupBox))
    , typeface (CorpusmakerResources::getTypeface())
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

    label.setText (juce::String::fromUTF8 (messageUtf8.data(), static_cast<int> (messageUtf8.size())), juce::dontSendNotification);
    label.setFont (juce::Font (typeface).withHeight (14.0f));
    label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.65f));
    label.setJustificationType (juce::Justification::centredTop);
    addAndMakeVisible (label);

    parentHeight = parent.getHeight() == 0 ? 625 : parent.getHeight();
    // A long message would push OK below the parent's edge, where it cannot be pressed: such a
    // window moves up as far as it must.
    const auto okBottomInWindow = boxY + 40 + labelHeight() + 22;
    const auto top = juce::jmax (0, juce::jmin (static_cast<int> (parentHeight * 0.34), parentHeight - okBottomInWindow - bottomMargin));
    // Its own bounds clip its buttons and box too: past its usual height it grows to hold them.
    setBounds (0, top, width, juce::jmax (height, boxY + okBottomInWindow - 23));
    setVisible (true);
    toFront (true);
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

int ErrorWindow::labelHeight() const
{
    const auto lines = label.getText().length() / 34 + 1;
    // Past what the parent holds above OK the text is cut, so that OK stays on the screen.
    const auto room = parentHeight - (boxY + 40) - 22 - bottomMargin;
    return juce::jmin (lines * static_cast<int> (label.getFont().getHeight() + 1.0f), room);
}

void ErrorWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.7f));
    okBottom = okButton.getBottom();
    g.drawImage (box, juce::Rectangle<int> (boxX, boxY, boxWidth, okBottom - 23).toFloat(), juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit));
}

void ErrorWindow::resized()
{
    const auto labelH = labelHeight();
    label.setBounds (boxX + static_cast<int> (boxWidth * 0.05), boxY + 20, boxWidth - 2 * 15, labelH);
    const auto okX = (boxWidth - 62) / 2 + boxX;
    const auto buttonY = boxY + 40 + labelH;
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
} // namespace corpusmaker
