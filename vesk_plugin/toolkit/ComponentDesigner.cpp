/*
 * Lays an overlay over a live component so it can be inspected and dragged in place. The router
 * message, setEditing and key presses set one flag, and update() turns it into attaching or
 * detaching, so a change of the flag takes effect only once update() runs. A press opens the
 * properties editor and records the start that later drags are measured from. The target is held
 * weakly, so the mouse handlers that use it check for null first.
 */
#include "ComponentDesigner.h"

#include "ComponentPropertiesEditor.h"
#include "ComponentPropertiesWindow.h"

#include <vesk_core/messaging/AutoMessageHandler.h>

namespace vesk
{
ComponentDesigner::ComponentDesigner (juce::Component& targetToEdit, XmlComponentInterface& ownerControl, MessageRouterProxy* router)
    : target (&targetToEdit)
    , targetParent (targetToEdit.getParentComponent())
    , owner (ownerControl)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setName (targetToEdit.getName() + "-designer");
    setWantsKeyboardFocus (true);

    if (router != nullptr)
    {
        handler = std::make_unique<AutoMessageHandler<MessageRouterProxy>> (*router);
        handler->addHandler ("system/toggle_edit_gui", [this] (const Msg&)
                             {
                                 editing = !editing;
                                 update(); });
    }
}

// Defined here because the header only forward-declares AutoMessageHandler, and the unique_ptr
// needs the full type to delete it.
ComponentDesigner::~ComponentDesigner() = default;

void ComponentDesigner::setEditing (bool shouldEdit)
{
    editing = shouldEdit;
    update();
}

void ComponentDesigner::update()
{
    if (!editing)
    {
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);

        return;
    }

    // Editing stays on for a hidden target, so an update() after it is shown attaches the overlay.
    if (target == nullptr || !target->isVisible())
        return;

    setVisible (true);

    // A vertical bar slider paints its track over its children: the overlay must sit on top.
    const auto* slider = dynamic_cast<juce::Slider*> (target.getComponent());
    const auto onTop = slider != nullptr && slider->getSliderStyle() == juce::Slider::LinearBarVertical;
    // -1 inserts in front of the target's children, 0 behind them, where they still get the mouse
    // first.
    target->addChildComponent (this, onTop ? -1 : 0);
    setBounds (target->getLocalBounds());
}

void ComponentDesigner::paint (juce::Graphics& g)
{
    const auto over = isMouseOver (false);

    if (over)
    {
        g.fillAll (juce::Colours::black.withAlpha (0.3f));
        g.setColour (juce::Colours::white);
    }
    else
    {
        g.setColour (juce::Colours::white.withAlpha (0.3f));
    }

    g.drawRect (getLocalBounds(), 1);

    if (target == nullptr)
        return;

    if (over)
    {
        g.setFont (10.0f);
        g.drawText (target->getName(), getLocalBounds(), juce::Justification::centred, true);
    }

    auto* parent = target->getParentComponent();

    if (parent == nullptr)
        return;

    // Only the parts inside this overlay show: it paints within its component.
    g.setColour (juce::Colour (0xff008000).withAlpha (0.25f));

    // Sibling bounds are in the parent's space. With the target at (40, 10), a sibling at (40, 60)
    // shares the left edge and is drawn from (0, 50) here.
    for (auto* sibling : parent->getChildren())
        if (sibling != target.getComponent() && (sibling->getX() == target->getX() || sibling->getY() == target->getY()))
            g.drawRect (getLocalArea (parent, sibling->getBounds()), 2);
}

void ComponentDesigner::mouseEnter (const juce::MouseEvent&)
{
    if (isMouseOver (false))
        repaint();
}

void ComponentDesigner::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void ComponentDesigner::mouseDown (const juce::MouseEvent& e)
{
    if (target == nullptr)
        return;

    auto& window = ComponentPropertiesWindow::getInstance();
    auto* editor = new ComponentPropertiesEditor (owner);
    // The window owns the editor and deletes the previous one; true fits the window to the
    // editor's size.
    window.setContentOwned (editor, true);

    targetParent = target->getParentComponent();
    dragStart = target->getPosition();
    mouseDownScreen = toScreen (e);
    dragging = true;
}

void ComponentDesigner::mouseDrag (const juce::MouseEvent& e)
{
    if (target == nullptr)
        return;

    targetParent = target->getParentComponent();

    // Measured in screen space: the overlay moves with its target while the mouse drags it.
    const auto offset = toScreen (e) - mouseDownScreen;
    // Each drag adds the whole offset to the start, so rounding never accumulates: from (40, 10),
    // an offset of (12.6, -3) gives (53, 7).
    target->setTopLeftPosition (dragStart + juce::Point<int> (juce::roundToInt (offset.x), juce::roundToInt (offset.y)));
}

void ComponentDesigner::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

bool ComponentDesigner::keyPressed (const juce::KeyPress&)
{
    editing = false;
    update();
    // Any key ends editing; true consumes it, so no parent handles it too.
    return true;
}

juce::Point<float> ComponentDesigner::toScreen (const juce::MouseEvent& e)
{
    return localPointToGlobal (e.getEventRelativeTo (this).position);
}
} // namespace vesk
