#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** The process's one "Properties" window of the component designer: created on first use at
    (200, 200), 400 x 300; closing it deletes it, and the next use makes a new one. JUCE deletes a
    window still open when its GUI shuts down, so it never outlives the code that drew it.
    Message thread only. */
class ComponentPropertiesWindow : public juce::DocumentWindow,
                                  private juce::DeletedAtShutdown
{
public:
    /** The window, created (and shown in front) when there is none. */
    static ComponentPropertiesWindow& getInstance();

    /** The window, or null when there is none. */
    static ComponentPropertiesWindow* getInstanceWithoutCreating();

    /** Forgets the process-wide instance. */
    ~ComponentPropertiesWindow() override;

    /** Deletes the window. */
    void closeButtonPressed() override;

private:
    ComponentPropertiesWindow();

    JUCE_DECLARE_NON_COPYABLE (ComponentPropertiesWindow)
};
} // namespace vesk
