/*
 * Shows a message panel with a row of buttons and an optional extra component over its own
 * backdrop. Setting a message records its length and shows the dialog; resized() turns that length
 * into the panel's height and places the children. showOverEditor() puts the dialog over the
 * enclosing plug-in editor and makes it follow the size of its parent. A click hides the dialog
 * and then reports the button's index, first to the listener, then to the callback.
 */
#include "GenericDialog.h"

#include <vesk_plugin/toolkit/CustomButtonLAF.h>
#include <vesk_plugin/ui/EmbeddedAssets.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{
namespace
{
    constexpr int buttonWidth = 80;
    constexpr int buttonHeight = 30;
    constexpr int rowHeight = 50;
    constexpr int charactersPerStep = 34;
    // Searching further up than this means the component is not inside an editor at all.
    constexpr int maxParentSteps = 100;
} // namespace

GenericDialog::GenericDialog()
    : backdrop (juce::Colour (0xff272f39).withMultipliedBrightness (0.65f).withAlpha (0.9f))
{
    int size = 0;

    // Without the artwork the background stays null, and paint() draws just the backdrop and the
    // panel's shadow.
    if (const auto* svg = EmbeddedAssets::getArtwork ("vesk_dialog_panel_40x40.svg", size))
        background = juce::Drawable::createFromImageData (svg, (size_t) size);

    setVisible (false);
}

GenericDialog::~GenericDialog()
{
    // The buttons go before the look-and-feel they use.
    buttons.clear();
    content.reset();
}

void GenericDialog::addButton (const juce::String& buttonText, const juce::KeyPress& shortcut)
{
    if (buttonLookAndFeel == nullptr)
        buttonLookAndFeel = std::make_unique<CustomButtonLAF>();

    auto* button = buttons.add (new juce::TextButton (buttonText));
    button->setLookAndFeel (buttonLookAndFeel.get());
    button->addListener (this);

    if (shortcut.isValid())
        button->addShortcut (shortcut);

    rebuildOwnChildren();
}

void GenericDialog::setMessage (const juce::String& message)
{
    juce::AttributedString attributed;
    attributed.append (message, juce::Font(), juce::Colour (0xffe0e0e0));
    // Stored before show(), whose layout sizes the panel from it.
    textLength = message.length();
    attributed.setJustification (juce::Justification::centred);
    text.setText (attributed);
    show();
}

void GenericDialog::setAttributedMessage (const juce::AttributedString& message)
{
    auto attributed = message;
    textLength = message.getText().length();
    attributed.setJustification (juce::Justification::centred);
    text.setText (attributed);
    show();
}

void GenericDialog::setContent (std::unique_ptr<juce::Component> newContent)
{
    // Detached while the old content is still alive; the assignment below then deletes it.
    if (content != nullptr)
        removeChildComponent (content.get());

    content = std::move (newContent);
    rebuildOwnChildren();
}

void GenericDialog::show()
{
    rebuildOwnChildren();
    // Called directly, since a new text or child changes the layout without changing the dialog's
    // size.
    resized();
    setVisible (true);
    setAlwaysOnTop (true);
    toFront (false);

    if (content != nullptr)
        content->grabKeyboardFocus();
}

// Lists the children afresh and adds those without this parent, so it can be called repeatedly.
// Their number also enters the text height in resized().
void GenericDialog::rebuildOwnChildren()
{
    ownChildren.clearQuick();
    ownChildren.add (&text);

    if (content != nullptr)
        ownChildren.add (content.get());

    ownChildren.add (&buttonRow);

    for (auto* child : ownChildren)
    {
        child->setVisible (true);

        if (child->getParentComponent() != this)
            addChildComponent (child);
    }
}

// Walks up from the component itself to the nearest editor; null when the chain ends or the step
// limit is reached first.
juce::Component* GenericDialog::findEnclosingEditor (juce::Component* insideEditor)
{
    auto* c = insideEditor;

    for (int steps = 0; c != nullptr && dynamic_cast<juce::AudioProcessorEditor*> (c) == nullptr; ++steps)
    {
        if (steps >= maxParentSteps)
            return nullptr;

        c = c->getParentComponent();
    }

    return c;
}

void GenericDialog::showOverEditor (juce::Component* insideEditor, GenericDialog& dialog)
{
    auto* c = findEnclosingEditor (insideEditor);

    if (c == nullptr)
        return;

    dialog.setVisible (true);
    c->addAndMakeVisible (dialog);
    // applyParentSize() does nothing until this is set and the dialog has a parent, so both come
    // before it.
    dialog.fillParent = true;
    dialog.applyParentSize();
}

void GenericDialog::parentSizeChanged()
{
    applyParentSize();
}

void GenericDialog::applyParentSize()
{
    if (!fillParent)
        return;

    if (auto* parent = getParentComponent())
    {
        setBounds (parent->getLocalBounds().reduced (10));
        setAlwaysOnTop (true);
    }
}

void GenericDialog::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Each 34 characters beyond the first 34 make the panel taller; a long text could push the
    // cuts below zero and the panel (with its buttons) past the dialog, so the cuts stop at 0.
    // In whole percent, so that 0.36 - 0.02 cuts exactly 34 % rather than a hair less.
    const auto kPercent = 2 * (juce::int64) (textLength / charactersPerStep - 1);
    const auto side = (int) (0.07 * w);
    // Up to 33 characters give -2, so cuts of 42 % and 38 % and a panel 20 % high; 34 to 67 give 0
    // and 24 %; 340 give 18, so cuts of 22 % and 18 % and a panel of 60 %.
    const auto top = (int) juce::jmax ((juce::int64) 0, h * (40 - kPercent) / 100);
    const auto bottom = (int) juce::jmax ((juce::int64) 0, h * (36 - kPercent) / 100);
    panel = getLocalBounds().withTrimmedLeft (side).withTrimmedRight (side).withTrimmedTop (top).withTrimmedBottom (bottom);

    // Too small to hold the gaps: the children keep their former bounds, though the panel has
    // already changed.
    if (2 * gap >= h || 2 * gap >= w)
        return;

    auto area = getLocalBounds().reduced (gap + 20);
    area = area.withSizeKeepingCentre (juce::jmin (400, area.getWidth()), juce::jmin (400, area.getHeight()));

    auto textHeight = area.getHeight() - 5 * ownChildren.size() - buttonRow.getHeight() + 5;

    if (content != nullptr)
        textHeight -= 20;

    text.setBounds (area.getX(), area.getY(), area.getWidth(), juce::jmax (0, textHeight));

    if (content != nullptr)
        content->setBounds (area.getX(), textHeight + 5, area.getWidth(), 20);

    buttonRow.setBounds (0, panel.getBottom() - rowHeight, w, rowHeight);

    const auto m = buttons.size();
    auto x = (int) (buttonRow.getWidth() * 0.5 - m * 0.5 * buttonWidth);

    for (auto* button : buttons)
    {
        // Buttons join the row here, not in addButton(). Taking each out and adding it again keeps
        // the row's child order equal to the list's.
        buttonRow.removeChildComponent (button);
        button->setVisible (true);
        buttonRow.addAndMakeVisible (button);
        button->setBounds (x, 0, buttonWidth, buttonHeight);
        x += buttonWidth + gap;
    }
}

void GenericDialog::paint (juce::Graphics& g)
{
    g.fillAll (backdrop);
    shadow.drawForRectangle (g, panel);

    if (background != nullptr)
        background->drawWithin (g, panel.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}

void GenericDialog::buttonClicked (juce::Button* clicked)
{
    // The modal state ends with 0 whichever button was clicked; the index travels only through the
    // calls below.
    if (isCurrentlyModal())
        exitModalState (0);

    setVisible (false);

    // A button not in the list reports the number of buttons, one past the last index.
    auto index = buttons.indexOf (dynamic_cast<juce::TextButton*> (clicked));

    if (index < 0)
        index = buttons.size();

    // Copies first: the listener may delete the dialog.
    const auto callback = buttonCallback;

    if (listener != nullptr)
        listener->buttonPressed (index);

    if (callback)
        callback (index);
}
} // namespace vesk
