#pragma once

#include "ErrorWindowLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace corpusmaker
{
/**
    An in-window message box over the lower part of its parent (higher up and taller for a long
    message, so that its buttons stay whole inside the parent). It adds itself to the parent and
    deletes itself when answered; a parent that goes first deletes the windows still open
    (see deleteOpenWindows). Message thread only.
*/
class ErrorWindow final : public juce::Component, public juce::Button::Listener
{
public:
    /** A message with OK. */
    ErrorWindow (juce::Component& parent, const std::string& messageUtf8);

    /** A question with two buttons; answer gets true for the first (e.g. REPLACE). */
    ErrorWindow (juce::Component& parent, const std::string& messageUtf8, const juce::String& yesText, const juce::String& noText, std::function<void (bool)> answer);

    ~ErrorWindow() override;

    /** Deletes every message window that is a child of parent. */
    static void deleteOpenWindows (juce::Component& parent);

    /** The message as shown. */
    juce::String getMessage() const { return label.getText(); }

    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getNoButton() noexcept { return noButton; }
    const juce::Label& getLabel() const noexcept { return label; }

private:
    int labelHeight() const;

    int width = 360;
    int height = 523;
    int boxX = 30;
    int boxY = 50;
    int boxWidth = 300;
    int okBottom = 0;
    int parentHeight = 625;
    static constexpr int bottomMargin = 10; // below OK, for the box's lower edge
    juce::Image box;
    juce::Label label;
    juce::TextButton okButton{"OK"};
    juce::TextButton noButton;
    ErrorWindowLAF lookAndFeel;
    juce::Typeface::Ptr typeface;
    std::function<void (bool)> onAnswer;

    JUCE_DECLARE_NON_COPYABLE (ErrorWindow)
};
} // namespace corpusmaker
