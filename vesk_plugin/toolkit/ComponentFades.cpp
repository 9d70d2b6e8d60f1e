/*
 * Both fades run on the desktop's shared animator, so they return at once while the animation
 * plays on.
 */
#include "ComponentFades.h"

namespace vesk
{
void fadeOutComponent (juce::Component* component)
{
    if (component == nullptr)
        return;

    if (component->isShowing())
        juce::Desktop::getInstance().getAnimator().fadeOut (component, 200);

    // Hidden only after the fade has started, as the animator takes its image from the showing
    // component.
    component->setVisible (false);
}

void fadeInComponent (juce::Component* component, int milliseconds)
{
    if (component == nullptr)
        return;

    juce::Desktop::getInstance().getAnimator().fadeIn (component, milliseconds);
    component->toFront (false);
}
} // namespace vesk
