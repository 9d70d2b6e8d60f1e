/*
 * Works out what is drawn over a component by climbing its parent chain, and uses that list to
 * test for overlap and to decide whether raising the component may take the keyboard focus.
 */
#include "ComponentsInFront.h"

namespace vesk
{
std::vector<juce::Component*> findVisibleComponentsInFront (const juce::Component& component)
{
    std::vector<juce::Component*> found;

    for (const auto* c = &component; c->getParentComponent() != nullptr; c = c->getParentComponent())
    {
        const auto* parent = c->getParentComponent();

        for (auto i = parent->getIndexOfChildComponent (c) + 1; i < parent->getNumChildComponents(); ++i)
            if (auto* sibling = parent->getChildComponent (i); sibling->isVisible())
                found.push_back (sibling);
    }

    return found;
}

bool isCoveredInItsWindow (const juce::Component& component)
{
    const auto* top = component.getTopLevelComponent();
    // Both areas are converted to the top-level component's coordinates, as the components found
    // can have different parents. Only bounds count, so a transparent one also covers.
    const auto area = top->getLocalArea (&component, component.getLocalBounds());

    for (const auto* inFront : findVisibleComponentsInFront (component))
        if (top->getLocalArea (inFront, inFront->getLocalBounds()).intersects (area))
            return true;

    return false;
}

void toFrontKeepingFocusInFront (juce::Component& component)
{
    auto takesFocus = true;

    // The search must come before toFront(), which reorders the siblings.
    if (const auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && focused->isShowing())
        for (const auto* inFront : findVisibleComponentsInFront (component))
            if (inFront == focused || inFront->isParentOf (focused))
                takesFocus = false;

    component.toFront (takesFocus);
}
} // namespace vesk
