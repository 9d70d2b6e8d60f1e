/*
 * Builds and runs a modal-looking dialog inside the editor, either asking for a name or putting a
 * yes/no question. The two functions at the end create it, add its field and buttons, attach it
 * and then show it; attaching comes first because the focus can be taken only once the dialog is
 * on screen. While it shows with a field, a desktop focus listener keeps typing in that field. A
 * button press or its shortcut ends in buttonClicked, which stops the listener, hides the dialog
 * and passes the button's index to onResult.
 */
#include "SonaplexProSavePresetDialog.h"

#include "DefaultWindowsConfirmationButtonsLAF.h"
#include "WindowAssets.h"

#include <Source/Constants/SharedColours.h>
#include <vesk_plugin/toolkit/DialogTextLayout.h>
#include <vesk_plugin/toolkit/GenericDialog.h>

namespace
{
const juce::Colour& textColour = kPopupGreyBlueColour;

/** The name field: the whole name stays selected from the moment the field takes the focus until
    a first click has ended or a key is pressed. JUCE keeps a focus-time selection only when the
    focus comes with the click; the dialog gives the focus as it shows, so a click would have put
    the caret into the name and typing added to it instead of replacing it. */
class NameField : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;

    void focusGained (FocusChangeType cause) override
    {
        // The base class selects the text here, so the hold begins with the whole name already
        // selected.
        juce::TextEditor::focusGained (cause);
        keepsWholeSelection = true;
    }

    void focusLost (FocusChangeType cause) override
    {
        keepsWholeSelection = false;
        juce::TextEditor::focusLost (cause);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // A held click never reaches the base class, which would move the caret and drop the
        // selection. A right click passes, so the context menu still works on the selected name.
        if (!keepsWholeSelection || e.mods.isPopupMenu())
            juce::TextEditor::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (!keepsWholeSelection)
            juce::TextEditor::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        // Ends the hold with the first click and swallows its release, as the base class never saw
        // the press. The second click gets through whole and places the caret.
        if (keepsWholeSelection && !e.mods.isPopupMenu())
        {
            keepsWholeSelection = false;
            return;
        }

        juce::TextEditor::mouseUp (e);
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        // Cleared before the key is handled: typing replaces the selection, and from then on the
        // mouse must work normally.
        keepsWholeSelection = false;
        return juce::TextEditor::keyPressed (key);
    }

private:
    bool keepsWholeSelection = false;
};

juce::AttributedString makeCentredText (const juce::String& text, float height)
{
    juce::AttributedString attributed;
    attributed.append (text, juce::Font (height), textColour);
    attributed.setJustification (juce::Justification::centred);
    return attributed;
}
} // namespace

// Holds no dot, slash or other path separator, so a typed name cannot contain one.
const juce::String SonaplexProSavePresetDialog::nameCharacters ("_- ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567890");

SonaplexProSavePresetTitleText::SonaplexProSavePresetTitleText()
{
    setInterceptsMouseClicks (false, false);
}

void SonaplexProSavePresetTitleText::setText (const juce::AttributedString& newText)
{
    text = newText;
    repaint();
}

void SonaplexProSavePresetTitleText::paint (juce::Graphics& g)
{
    vesk::DialogTextLayout::draw (g, text, getLocalBounds().toFloat());
}

SonaplexProSavePresetDialog::SonaplexProSavePresetDialog()
    : buttonLook (std::make_unique<DefaultWindowsConfirmationButtonsLAF>())
    , panelDrawing (default_windows::loadDrawing (default_windows::dialogueDrawingName))
    , shadow (kPopupShadeColour, 4, {3, 3})
{
    setVisible (false);
}

SonaplexProSavePresetDialog::~SonaplexProSavePresetDialog()
{
    // The desktop holds a plain pointer to this listener, which would dangle if the dialog were
    // deleted while showing. Removing one that was not added does nothing.
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    // The buttons go before the look they use.
    captions.clear();
    buttons.clear();
}

void SonaplexProSavePresetDialog::addTextEditor (const juce::String& componentName, const juce::String& initialText)
{
    textEditor = std::make_unique<NameField> (componentName);
    auto& field = *textEditor;
    field.setMultiLine (false);
    field.setSelectAllWhenFocused (true);
    // Return and Escape reach the buttons' shortcuts.
    field.setEscapeAndReturnKeysConsumed (false);
    // Colours and font come before setText, because JUCE's editor applies them to text added
    // afterwards.
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xffffffff));
    field.setColour (juce::TextEditor::textColourId, juce::Colour (0xff171515));
    field.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x40ffffff));
    // The selected name is the name: drawn in the text's colour, not the look's light grey,
    // which on the white field read as a placeholder.
    field.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff171515));
    field.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffffffff));
    field.setColour (juce::TextEditor::shadowColourId, juce::Colour (0x38000000));
    field.clear();
    field.setFont (juce::Font (20.0f));
    field.setIndents (15, 10);
    field.setText (initialText, true);
    field.setCaretPosition (initialText.length());
    field.setExplicitFocusOrder (1);
    refreshChildren();
}

void SonaplexProSavePresetDialog::addButton (const juce::String& caption, const juce::KeyPress& key)
{
    // The buttons and captions are parallel arrays: the layout uses one index for both, so they
    // must grow together. The order of adding also decides the index that onResult receives.
    auto* button = buttons.add (new juce::TextButton());
    button->setLookAndFeel (buttonLook.get());
    button->addListener (this);

    if (key.getKeyCode() != 0)
        button->addShortcut (key);

    auto* label = captions.add (new juce::Label (caption, caption));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, textColour);
    label->setInterceptsMouseClicks (false, false);
    label->setFont (juce::Font (14.0f));
    refreshChildren();
}

void SonaplexProSavePresetDialog::attachToEditor (juce::Component* insideEditor)
{
    auto* c = vesk::GenericDialog::findEnclosingEditor (insideEditor);

    if (c == nullptr)
        return;

    setVisible (true);
    c->addAndMakeVisible (this);
    // Must be set before the next call, which does nothing for an unattached dialog. That call is
    // made by hand because gaining a parent does not count as a change of the parent's size.
    attached = true;
    parentSizeChanged();
}

void SonaplexProSavePresetDialog::showWithText (const juce::String& titleText, const juce::String& message)
{
    title.setText (makeCentredText (titleText, 24.0f));
    text.setText (makeCentredText (message, 20.0f));
    refreshChildren();
    // Called directly because the bounds may be unchanged since attaching, and a field or button
    // added meanwhile still needs its place.
    resized();
    setVisible (true);
    setAlwaysOnTop (true);
    toFront (true);

    if (textEditor != nullptr)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
        // Comes after the dialog is made visible, since JUCE gives the keyboard focus only to a
        // component that is showing.
        textEditor->grabKeyboardFocus();
    }
}

void SonaplexProSavePresetDialog::globalFocusChanged (juce::Component* focusedComponent)
{
    // A window that a click first activates hears of it after the click has opened this dialog:
    // the window then gives the focus to itself or to what had it before, and typing would go
    // there. Nothing else of the window can take it meanwhile (the dialog covers the editor).
    // No component focused means another program has the focus: that stays.
    if (textEditor == nullptr || focusedComponent == nullptr || !isShowing())
        return;

    // Also ends the cycle: the grab below causes another focus change, this time to the field,
    // which is a child and stops here. The dialog's own buttons may keep the focus too.
    if (focusedComponent == this || isParentOf (focusedComponent))
        return;

    // Other top-level windows of the same program keep the focus they were given.
    if (focusedComponent->getTopLevelComponent() == getTopLevelComponent())
        textEditor->grabKeyboardFocus();
}

juce::String SonaplexProSavePresetDialog::getEnteredText() const
{
    return textEditor != nullptr ? textEditor->getText() : juce::String();
}

void SonaplexProSavePresetDialog::refreshChildren()
{
    // Run again after each addition; a component that is already a child stays as it is, and a
    // missing field is skipped.
    for (auto* child : std::initializer_list<juce::Component*>{&title, &text, textEditor.get(), &buttonColumn})
        if (child != nullptr)
            addAndMakeVisible (child);
}

juce::Rectangle<int> SonaplexProSavePresetDialog::getPanelBounds() const
{
    const auto w = getWidth();
    const auto h = getHeight();
    // An editor of 1000 by 800 gives a panel of 600 by 400 at (200, 200), and a content area of
    // 560 by 360 at (220, 220).
    const auto panelWidth = (int) ((float) w * 0.6f);
    const auto panelHeight = (int) ((float) h * 0.5f);
    return {(w - panelWidth) / 2, (h - panelHeight) / 2, panelWidth, panelHeight};
}

juce::Rectangle<int> SonaplexProSavePresetDialog::getContentArea() const
{
    return getPanelBounds().reduced (20);
}

void SonaplexProSavePresetDialog::resized()
{
    if (getWidth() <= 2 * border || getHeight() <= 2 * border)
        return;

    // Each strip takes what is left at most. In an editor 300 high the content area is 110 high:
    // title 30, text 70, field 10, and nothing remains for the buttons.
    auto area = getContentArea();
    title.setBounds (area.removeFromTop (30));
    text.setBounds (area.removeFromTop (70));

    if (textEditor != nullptr)
        textEditor->setBounds (area.removeFromTop (40));

    buttonColumn.setBounds (area.removeFromTop (160));

    title.toFront (true);
    text.toFront (true);
    layoutButtons();
}

void SonaplexProSavePresetDialog::layoutButtons()
{
    const auto area = getContentArea();
    const auto centre = area.getX() + area.getWidth() / 2;
    // Used as a position within the column, not the dialog. With an editor 1000 wide the centre is
    // 500 and x is 200, so the buttons start at 420 in the dialog.
    const auto x = (int) ((float) centre * 0.4f);

    buttonColumn.removeAllChildren();

    for (int i = 0; i < buttons.size(); ++i)
    {
        // Two buttons lie at 25 and 80, the second ending at 110. A third would end at 165, past
        // the column's height of 160.
        const juce::Rectangle<int> bounds (x, 25 + 55 * i, 80, 30);
        buttons[i]->setVisible (true);
        buttonColumn.addAndMakeVisible (buttons[i]);
        buttons[i]->setBounds (bounds);
        // Added after its button and with the same bounds, so the caption is drawn on top of it.
        buttonColumn.addAndMakeVisible (captions[i]);
        captions[i]->setBounds (bounds);
    }
}

void SonaplexProSavePresetDialog::parentSizeChanged()
{
    if (!attached)
        return;

    if (auto* parent = getParentComponent())
    {
        setBounds (parent->getLocalBounds());
        setAlwaysOnTop (true);
    }
}

void SonaplexProSavePresetDialog::paint (juce::Graphics& g)
{
    g.fillAll (kPopupBackgroundColour);
    const auto panel = getPanelBounds();
    shadow.drawForRectangle (g, panel);

    if (panelDrawing != nullptr)
        panelDrawing->drawWithin (g, panel.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}

void SonaplexProSavePresetDialog::buttonClicked (juce::Button* clicked)
{
    // Stops the watch before hiding, so that the focus may move on to the editor.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    setVisible (false);
    // Worked out before the callback, after which no member may be touched. In the name dialog
    // "OK" gives 0 and "CANCEL" 1.
    const auto index = buttons.indexOf (dynamic_cast<juce::TextButton*> (clicked));

    // A copy: the owner may delete this dialog from its callback.
    const auto callback = onResult;

    if (callback)
        callback (index);
}

std::unique_ptr<SonaplexProSavePresetDialog> showNameEntryDialog (const juce::String& title, const juce::String& text, juce::Component* parent, const juce::String& initialText)
{
    auto dialog = std::make_unique<SonaplexProSavePresetDialog>();
    dialog->addTextEditor ({}, initialText);
    // The field takes ownership of the filter, as the final true says.
    dialog->getTextEditor()->setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (SonaplexProSavePresetDialog::maximumTypedLength, SonaplexProSavePresetDialog::nameCharacters), true);
    dialog->addButton ("OK", juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("CANCEL", juce::KeyPress (juce::KeyPress::escapeKey));

    if (parent != nullptr)
        dialog->attachToEditor (parent);

    // Without a parent the dialog is made visible but has no place on screen until the caller adds
    // it to a component.
    dialog->showWithText (title, text);
    return dialog;
}

std::unique_ptr<SonaplexProSavePresetDialog> showYesNoDialog (const juce::String& title, const juce::String& text, juce::Component* parent)
{
    auto dialog = std::make_unique<SonaplexProSavePresetDialog>();
    // The empty key press has code 0, so "YES" gets no shortcut, while Escape answers "NO".
    dialog->addButton ("YES", {});
    dialog->addButton ("NO", juce::KeyPress (juce::KeyPress::escapeKey));

    if (parent != nullptr)
        dialog->attachToEditor (parent);

    dialog->showWithText (title, text);
    return dialog;
}
