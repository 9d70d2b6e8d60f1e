#pragma once

#include <vesk_plugin/toolkit/GenericDialogText.h>

#include <functional>
#include <memory>

namespace vesk
{
class CustomButtonLAF;

/** The framework's message box over an editor: a dimmed layer with a panel that carries a
    centred text, an optional content component and a row of text buttons. A click hides the
    dialog, then tells the listener and the callback which button it was. Message thread. */
class GenericDialog : public juce::Component,
                      public juce::Button::Listener
{
public:
    /** Told which button was clicked, after the dialog has hidden itself. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The index of the clicked button in the order added. */
        virtual void buttonPressed (int buttonIndex) = 0;
    };

    /** Distance between buttons and the layout's margin. */
    static constexpr int gap = 4;

    /** A hidden dialog without buttons, text or content. */
    GenericDialog();
    /** Deletes the content, the buttons, the panel drawable and the button look-and-feel. */
    ~GenericDialog() override;

    /** Appends a button styled by the dialog's button look-and-feel; an invalid key adds no shortcut. */
    void addButton (const juce::String& buttonText, const juce::KeyPress& shortcut = {});

    /** Sets a plain text (default font, ffe0e0e0, centred) and shows the dialog. */
    void setMessage (const juce::String& message);
    /** Sets the text as given, centred, and shows the dialog. */
    void setAttributedMessage (const juce::AttributedString& message);

    /** Takes ownership of a component shown under the text; give it before the text. */
    void setContent (std::unique_ptr<juce::Component> newContent);

    /** The listener (not owned; null for none). */
    void setListener (Listener* newListener) noexcept { listener = newListener; }
    /** The callback given the clicked button's index (empty for none). */
    void setButtonCallback (std::function<void (int)> callback) { buttonCallback = std::move (callback); }

    /** Adds the dialog over the editor that encloses the component, sized to it less 20 pixels
        each way; a component outside any editor leaves the dialog where it was. */
    static void showOverEditor (juce::Component* insideEditor, GenericDialog& dialog);

    /** The editor a component sits in, or nullptr when it is in none. */
    static juce::Component* findEnclosingEditor (juce::Component* insideEditor);

    /** The panel's rectangle as last laid out. */
    juce::Rectangle<int> getPanelBounds() const noexcept { return panel; }
    /** The row that holds the buttons. */
    juce::Component& getButtonRow() noexcept { return buttonRow; }
    /** The button at the index, or null. */
    juce::TextButton* getButton (int index) const noexcept { return buttons[index]; }
    /** The number of buttons. */
    int getNumButtons() const noexcept { return buttons.size(); }
    /** The text component. */
    GenericDialogText& getTextComponent() noexcept { return text; }
    /** The content, or null. */
    juce::Component* getContent() const noexcept { return content.get(); }
    /** The look-and-feel of every button; null before the first button. */
    CustomButtonLAF* getButtonLookAndFeel() const noexcept { return buttonLookAndFeel.get(); }
    /** Whether the dialog follows its parent's size. */
    bool fillsParent() const noexcept { return fillParent; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void parentSizeChanged() override;
    void buttonClicked (juce::Button*) override;

private:
    void show();
    void rebuildOwnChildren();
    void applyParentSize();

    bool fillParent = false;
    Listener* listener = nullptr;
    std::function<void (int)> buttonCallback;
    GenericDialogText text;
    int textLength = 0;
    std::unique_ptr<juce::Component> content;
    juce::Component buttonRow;
    std::unique_ptr<CustomButtonLAF> buttonLookAndFeel;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::Array<juce::Component*> ownChildren;
    std::unique_ptr<juce::Drawable> background;
    juce::DropShadow shadow{juce::Colours::black.withAlpha (0.6f), 4, {3, 3}};
    juce::Rectangle<int> panel;
    juce::Colour backdrop;

    JUCE_DECLARE_NON_COPYABLE (GenericDialog)
};
} // namespace vesk
