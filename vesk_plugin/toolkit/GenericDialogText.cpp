#include "GenericDialogText.h"

namespace vesk
{
GenericDialogText::GenericDialogText()
{
    setInterceptsMouseClicks (false, false);
}

void GenericDialogText::setText (const juce::AttributedString& newText)
{
    text = newText;
    repaint();
}

void GenericDialogText::paint (juce::Graphics& g)
{
    text.draw (g, getLocalBounds().toFloat());
}
} // namespace vesk
