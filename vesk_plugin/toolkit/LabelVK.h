#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vesk
{
/** The framework's caption label: the standard font, a highlight on hover (unless locked), and,
    when attached to a component, a place just below it overlapping it by 3 pixels. */
class LabelVK : public juce::Label
{
public:
    LabelVK (const juce::String& componentName = {}, const juce::String& labelText = {});
    ~LabelVK() override;

    /** Sets the hovered flag; unless locked, brightens (true) or dims the text and repaints. */
    void setHighlighted (bool shouldBeHighlighted);

    /** Takes ownership of a child that covers the label. */
    void setOwnedChild (std::unique_ptr<juce::Component> child);
    /** The owned child, or null. */
    juce::Component* getOwnedChild() const noexcept { return ownedChild.get(); }

    /** Keeps the text colour as it is whatever the hover does. */
    bool highlightLocked = false;
    /** Whether the mouse is over the label or the slider it names. */
    bool hovered = false;

    void resized() override;

protected:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

private:
    std::unique_ptr<juce::Component> ownedChild;

    JUCE_DECLARE_NON_COPYABLE (LabelVK)
};
} // namespace vesk
