#pragma once

#include <vesk_plugin/toolkit/GenericDialogText.h>

#include <functional>
#include <memory>

/** Draws the save dialog's title: an attributed text over its whole area. */
class SonaplexProSavePresetTitleText : public juce::Component
{
public:
    SonaplexProSavePresetTitleText();

    /** Replaces the text and repaints. */
    void setText (const juce::AttributedString& newText);
    /** The text as last set. */
    const juce::AttributedString& getText() const noexcept { return text; }

    void paint (juce::Graphics&) override;

private:
    juce::AttributedString text;

    JUCE_DECLARE_NON_COPYABLE (SonaplexProSavePresetTitleText)
};

/** The preset saver's dialog inside the editor: it dims the whole editor and shows a panel with a
    title, a text, optionally a one-line text field, and a column of buttons; a press hides it and
    reports the button's index. It stays a child of the editor until its owner deletes it.
    Message thread. */
class SonaplexProSavePresetDialog : public juce::Component,
                                    public juce::Button::Listener,
                                    private juce::FocusChangeListener
{
public:
    /** The characters a preset or folder name may be typed with. */
    static const juce::String nameCharacters;
    /** The most characters typing or pasting lets into the field. */
    static constexpr int maximumTypedLength = 64;

    /** A dialog without parent, hidden. */
    SonaplexProSavePresetDialog();
    ~SonaplexProSavePresetDialog() override;

    /** Creates the text field (replacing an earlier one) with the name and initial text; the
        initial text is not filtered. */
    void addTextEditor (const juce::String& componentName, const juce::String& initialText);
    /** Appends a button; a key press with key code 0 gives no shortcut. */
    void addButton (const juce::String& caption, const juce::KeyPress& key);
    /** Puts the dialog over the editor that holds the component (itself or one of 100 parents),
        covering it whole; nothing when there is none. */
    void attachToEditor (juce::Component* insideEditor);
    /** Sets title and text, lays out and shows the dialog, focusing the field. While the dialog
        shows, the field takes the keyboard focus back from any other component of its window
        that gets it (the window's own focus, given late when a click first activates it). */
    void showWithText (const juce::String& title, const juce::String& text);
    /** The field's text; empty without a field. */
    juce::String getEnteredText() const;

    /** Called once per press with the button's index (0 for the first added). */
    std::function<void (int)> onResult;

    /** Whether the dialog has been put into an editor. */
    bool isAttached() const noexcept { return attached; }
    /** The panel as last laid out. */
    juce::Rectangle<int> getPanelBounds() const;
    /** The text field, or null. */
    juce::TextEditor* getTextEditor() const noexcept { return textEditor.get(); }
    /** The button at the index, or null. */
    juce::TextButton* getButton (int index) const noexcept { return buttons[index]; }
    /** The caption of the button at the index, or null. */
    juce::Label* getCaption (int index) const noexcept { return captions[index]; }
    /** The number of buttons. */
    int getNumButtons() const noexcept { return buttons.size(); }
    /** The title component. */
    SonaplexProSavePresetTitleText& getTitle() noexcept { return title; }
    /** The text component. */
    vesk::GenericDialogText& getText() noexcept { return text; }
    /** The column that holds the buttons. */
    juce::Component& getButtonColumn() noexcept { return buttonColumn; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override;
    void buttonClicked (juce::Button*) override;

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void refreshChildren();
    void layoutButtons();
    juce::Rectangle<int> getContentArea() const;

    std::unique_ptr<juce::LookAndFeel> buttonLook;
    std::unique_ptr<juce::Drawable> panelDrawing;
    juce::DropShadow shadow;
    const int border = 4;
    bool attached = false;
    SonaplexProSavePresetTitleText title;
    vesk::GenericDialogText text;
    std::unique_ptr<juce::TextEditor> textEditor;
    juce::Component buttonColumn;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::OwnedArray<juce::Label> captions;

    JUCE_DECLARE_NON_COPYABLE (SonaplexProSavePresetDialog)
};

/** A new name-entry dialog: a field that takes at most 64 characters of nameCharacters when typed
    or pasted, "OK" (Return) and "CANCEL" (Escape); attached to the parent's editor when a parent
    is given, and shown. The caller owns it and sets onResult afterwards. */
std::unique_ptr<SonaplexProSavePresetDialog> showNameEntryDialog (const juce::String& title, const juce::String& text, juce::Component* parent, const juce::String& initialText);

/** A new question with "YES" and "NO" (Escape), attached and shown as showNameEntryDialog does. */
std::unique_ptr<SonaplexProSavePresetDialog> showYesNoDialog (const juce::String& title, const juce::String& text, juce::Component* parent);
