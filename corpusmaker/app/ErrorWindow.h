#pragma once

#include "ErrorWindowLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace corpusmaker
{
/**
    An in-window message box over the lower part of its parent (higher up and taller for a long
    message, so that its buttons stay whole inside the parent). Its text is as tall as it lays
    out, every line whole; a text taller than the parent holds above the buttons scrolls. It adds
    itself to the parent and deletes itself when answered; a parent that goes first deletes the
    windows still open (see deleteOpenWindows). Message thread only.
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
    juce::String getMessage() const { return text.getText(); }

    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getNoButton() noexcept { return noButton; }
    /** The area that shows the text (scrolling when it is taller), in the window. */
    juce::Viewport& getTextArea() noexcept { return textArea; }
    /** The height of every line of the text laid out in the area's width. */
    int getTextHeight() const { return text.getHeight(); }

private:
    /** The message, laid out as it is drawn: word-wrapped, centred, every line whole. */
    class MessageText final : public juce::Component
    {
    public:
        MessageText (const juce::String& message, const juce::Font& font);

        juce::String getText() const { return message; }
        const juce::Font& getFont() const noexcept { return font; }
        /** The height of the text laid out in that width. */
        int getLayoutHeight (int layoutWidth) const;

        void paint (juce::Graphics& g) override;

    private:
        juce::GlyphArrangement layOut (int layoutWidth) const;

        const juce::String message;
        const juce::Font font;
    };

    int textAreaHeight() const;
    void fitToText();

    int width = 360;
    int height = 523;
    int boxX = 30;
    int boxY = 50;
    int boxWidth = 300;
    int okBottom = 0;
    int parentHeight = 625;
    static constexpr int bottomMargin = 10; // below OK, for the box's lower edge
    juce::Image box;
    juce::Typeface::Ptr typeface;
    MessageText text;
    juce::Viewport textArea;
    juce::TextButton okButton{"OK"};
    juce::TextButton noButton;
    ErrorWindowLAF lookAndFeel;
    std::function<void (bool)> onAnswer;

    JUCE_DECLARE_NON_COPYABLE (ErrorWindow)
};
} // namespace corpusmaker
