/*
 * Lays out and draws a dimmed pop-up frame and runs its showing and hiding. The setters store
 * content, title and preferred size; resized turns the sizes into the box, title and content
 * rectangles that paint then uses. Showing and hiding meet in setVisible, where one flag tells an
 * outside request, which starts a fade, from the calls the fade makes in turn. The close button
 * hides the frame by that same path before it sends its message through the router.
 */
#include "SonaplexProBasicWindowHolder.h"

#include "WindowAssets.h"
#include "WindowMessages.h"

#include <Source/Constants/SharedColours.h>
#include <vesk_plugin/toolkit/ComponentFades.h>

#include <algorithm>

namespace
{
constexpr int fadeInMs = 150;
constexpr float titleFontHeight = 18.0f;
} // namespace

SonaplexProBasicWindowHolder::SonaplexProBasicWindowHolder (const vesk::ObjConfig& config)
    : background (default_windows::loadDrawing (default_windows::dialogueDrawingName))
    , shadow (kPopupShadeColour, 4, {3, 3})
    , router (default_windows::routerOf (config))
{
    const auto normal = default_windows::loadDrawing (default_windows::buttonDrawingName);
    const auto down = default_windows::loadDrawing (default_windows::buttonDownDrawingName);
    // Hovering shows the normal drawing too. DrawableButton makes its own copies, so both locals
    // may go when the constructor ends.
    closeButton.setImages (normal.get(), normal.get(), down.get());
    closeButton.setButtonText ("X");
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    closeLabel.setJustificationType (juce::Justification::centred);
    closeLabel.setColour (juce::Label::textColourId, kPopupGreyBlueColour);
    closeLabel.setFont (juce::Font (titleFontHeight));
    // A click on the "X" reaches the button beneath it.
    closeLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (closeLabel);
}

SonaplexProBasicWindowHolder::~SonaplexProBasicWindowHolder()
{
    closeButton.removeListener (this);
}

void SonaplexProBasicWindowHolder::setContent (juce::Component* windowContent)
{
    content = windowContent;

    if (content != nullptr)
        addAndMakeVisible (content);

    // Adding a child leaves the frame's size alone, so JUCE would not lay out by itself. With null
    // content the layout returns early and the old rectangles stay.
    resized();
}

void SonaplexProBasicWindowHolder::setWindowTitle (const juce::String& title)
{
    windowTitle = title;
    repaint();
}

void SonaplexProBasicWindowHolder::setTitleJustification (juce::Justification justification)
{
    titleJustification = justification;
    repaint();
}

void SonaplexProBasicWindowHolder::setPreferredSize (int width, int height)
{
    preferredWidth = width;
    preferredHeight = height;
    resized();
}

void SonaplexProBasicWindowHolder::setCloseButtonVisible (bool shouldBeVisible)
{
    closeButton.setVisible (shouldBeVisible);
    closeLabel.setVisible (shouldBeVisible);
}

void SonaplexProBasicWindowHolder::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void SonaplexProBasicWindowHolder::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void SonaplexProBasicWindowHolder::setVisible (bool shouldBeVisible)
{
    // The animator and the fade helpers come back here: they only change the visibility.
    if (isChangingVisibility)
    {
        juce::Component::setVisible (shouldBeVisible);
        return;
    }

    // Stays set until the function returns, the listener calls included: a setVisible made from
    // windowHidden changes the visibility directly, with no fade and no second round of calls.
    const juce::ScopedValueSetter<bool> changing (isChangingVisibility, true);

    if (shouldBeVisible)
    {
        vesk::fadeInComponent (this, fadeInMs);
        toFront (true);
        return;
    }

    // The listeners are then told from the back. With three of them, if the last removes itself
    // and the second, the size drops to 1, i = 2 is skipped and i = 1 still reaches the first.
    vesk::fadeOutComponent (this);

    // A listener may remove itself (or another) while being told.
    for (auto i = listeners.size(); i > 0; --i)
        if (i <= listeners.size())
            listeners[i - 1]->windowHidden();
}

void SonaplexProBasicWindowHolder::paint (juce::Graphics& g)
{
    g.fillAll (kPopupBackgroundColour);
    shadow.drawForRectangle (g, windowBounds);
    background->drawWithin (g, windowBounds.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);

    g.setColour (kPopupGreyBlueColour);
    g.setFont (juce::Font (titleFontHeight));
    g.drawText (windowTitle, titleBounds.withTrimmedLeft (30), titleJustification, true);
}

void SonaplexProBasicWindowHolder::resized()
{
    if (content == nullptr)
        return;

    auto dx = 0;
    auto dy = 0;

    if (preferredWidth > 0 && preferredHeight > 0)
    {
        // For a frame of 800 by 600 and a preferred size of 400 by 300, 778 by 548 is available,
        // so dx is 378 and dy 248. The box becomes 392 by 322 at (204, 139), and the content below
        // the header 392 by 292.
        const auto availableWidth = getWidth() - 2 * margin - 2;
        const auto availableHeight = getHeight() - headerHeight - 2 * margin - 2;
        dx = juce::jmax (0, availableWidth - preferredWidth);
        dy = juce::jmax (0, availableHeight - preferredHeight);
    }

    windowBounds = getLocalBounds().reduced (outerInset).reduced (dx / 2, dy / 2);
    titleBounds = windowBounds.withTrimmedTop (30).withHeight (headerHeight);
    contentBounds = windowBounds.withTrimmedTop (headerHeight);
    content->setBounds (contentBounds);

    // Takes 40 pixels off the title strip itself, so a long title ends before the button. Trimming
    // then leaves a square of 22 by 22.
    auto closeBounds = titleBounds.removeFromRight (40);
    closeBounds = closeBounds.withTrimmedRight (10).reduced (4);

    closeButton.setBounds (closeBounds);
    // The content may have been added later and lie on top, so the button is raised above it, then
    // the "X" above the button.
    closeButton.toFront (false);
    closeLabel.setBounds (closeBounds);
    closeLabel.toFront (false);
}

void SonaplexProBasicWindowHolder::buttonClicked (juce::Button* button)
{
    if (button != &closeButton)
        return;

    setVisible (false);
    default_windows::sendToggleOsc (router, default_windows::showOscilloscope);
}
