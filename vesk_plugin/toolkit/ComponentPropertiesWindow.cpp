/*
 * Keeps one lazily created window behind a locked pointer. The destructor clears that pointer, so
 * whether the window is closed or deleted at shutdown, the next getInstance() builds a new one.
 */
#include "ComponentPropertiesWindow.h"

#include <vesk_core/utils/FrameworkStatics.h>

namespace vesk
{
namespace
{
    ComponentPropertiesWindow* instance = nullptr;
}

// The reference is valid only until the window closes, so fetch it again for each use.
ComponentPropertiesWindow& ComponentPropertiesWindow::getInstance()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock lock (kComponentPropertiesWindowLock);

    if (instance == nullptr)
        instance = new ComponentPropertiesWindow();

    return *instance;
}

ComponentPropertiesWindow* ComponentPropertiesWindow::getInstanceWithoutCreating()
{
    const juce::ScopedLock lock (kComponentPropertiesWindowLock);
    return instance;
}

// The last argument keeps the base class from joining the desktop itself; the display check below
// decides that.
ComponentPropertiesWindow::ComponentPropertiesWindow()
    : juce::DocumentWindow ("Properties", juce::Colours::black, juce::DocumentWindow::closeButton, false)
{
    setTitleBarHeight (15);
    setResizable (true, true);
    setBounds (200, 200, 400, 300);

    // Without a display there is no desktop to join; the window still keeps its content.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        addToDesktop();

    setVisible (true);
    toFront (true);
}

ComponentPropertiesWindow::~ComponentPropertiesWindow()
{
    const juce::ScopedLock lock (kComponentPropertiesWindowLock);

    if (instance == this)
        instance = nullptr;
}

void ComponentPropertiesWindow::closeButtonPressed()
{
    // Deletes the owned content too; nothing after this may touch the window.
    delete this;
}
} // namespace vesk
