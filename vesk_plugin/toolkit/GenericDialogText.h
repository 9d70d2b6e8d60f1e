#pragma once

#include <vesk_plugin/toolkit/DialogPathFolders.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** Draws an attributed text inside its local bounds, laid out as every dialog text is
    (vesk::DialogTextLayout); the generic dialog's message. */
class GenericDialogText : public juce::Component
{
public:
    GenericDialogText();

    /** Replaces the text and repaints. */
    void setText (const juce::AttributedString& newText);
    /** The text as last set. */
    const juce::AttributedString& getText() const noexcept { return text; }

    /** The folders the text's paths keep readable when shortened; repaints. */
    void setPathFolders (const DialogPathFolders& folders);
    /** The folders as last set (none at first). */
    const DialogPathFolders& getPathFolders() const noexcept { return pathFolders; }

    void paint (juce::Graphics&) override;

private:
    juce::AttributedString text;
    DialogPathFolders pathFolders;

    JUCE_DECLARE_NON_COPYABLE (GenericDialogText)
};
} // namespace vesk
