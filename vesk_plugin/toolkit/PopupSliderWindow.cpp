#include "PopupSliderWindow.h"

#include <vesk_plugin/ui/ColoursVK.h>

namespace vesk
{
PopupSliderWindow::PopupSliderWindow (juce::Component& contentToShow)
    : content (contentToShow)
{
    addAndMakeVisible (content);

    // Without a display there is no desktop to join; the window then stays a plain component.
    if (!juce::Desktop::getInstance().getDisplays().displays.isEmpty() && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        addToDesktop (getLookAndFeel().getMenuWindowFlags() | juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
}

PopupSliderWindow::~PopupSliderWindow()
{
    removeChildComponent (&content);
}

void PopupSliderWindow::paint (juce::Graphics& g)
{
    g.fillAll (ColoursVK::background.withAlpha (0.7f));
}

void PopupSliderWindow::resized()
{
    content.setBounds (getLocalBounds());
}
} // namespace vesk
