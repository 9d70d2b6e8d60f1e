/*
 * Holds the text and its path folders until paint hands both to the shared dialog layout.
 */
#include "GenericDialogText.h"

#include "DialogTextLayout.h"

namespace vesk
{
GenericDialogText::GenericDialogText()
{
    // Neither the text nor a child takes clicks, so they reach what lies beneath.
    setInterceptsMouseClicks (false, false);
}

void GenericDialogText::setText (const juce::AttributedString& newText)
{
    text = newText;
    repaint();
}

void GenericDialogText::setPathFolders (const DialogPathFolders& folders)
{
    pathFolders = folders;
    repaint();
}

void GenericDialogText::paint (juce::Graphics& g)
{
    DialogTextLayout::draw (g, text, getLocalBounds().toFloat(), pathFolders);
}
} // namespace vesk
