#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vesk
{
class MessageRouterProxy;
class XmlComponentInterface;
template <typename Owner>
class AutoMessageHandler;

/** The layout overlay of one definition-built control. "system/toggle_edit_gui" switches editing
    on and off: while on, the overlay covers its component, frames it, names it under the mouse,
    drags it around and draws guides to siblings sharing its left or top edge; a click opens the
    "Properties" window on it. Moves act on the live component only, never on the definition.
    Message thread only. */
class ComponentDesigner : public juce::Component
{
public:
    /** An overlay for the target, owned by the control; registers on the router when there is
        one (without a router it can only be switched with setEditing). */
    ComponentDesigner (juce::Component& target, XmlComponentInterface& owner, MessageRouterProxy* router);

    /** Leaves the target and the router. */
    ~ComponentDesigner() override;

    /** Attaches the overlay to a visible target while editing, detaches it otherwise. */
    void update();

    /** Sets the editing flag and applies it. */
    void setEditing (bool shouldEdit);

    /** Whether editing is on. */
    bool isEditing() const noexcept { return editing; }

    /** Whether a drag is under way. */
    bool isDragging() const noexcept { return dragging; }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    juce::Point<float> toScreen (const juce::MouseEvent&);

    bool editing = false;
    bool dragging = false;
    juce::Point<int> dragStart;
    juce::Point<float> mouseDownScreen;
    std::unique_ptr<AutoMessageHandler<MessageRouterProxy>> handler;
    juce::Component::SafePointer<juce::Component> target;
    juce::Component::SafePointer<juce::Component> targetParent;
    XmlComponentInterface& owner;

    JUCE_DECLARE_NON_COPYABLE (ComponentDesigner)
};
} // namespace vesk
