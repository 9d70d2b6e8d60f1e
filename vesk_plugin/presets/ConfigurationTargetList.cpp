/*
 * Keeps raw pointers in an array and finds a target by scanning it from the front, so targets must
 * be removed before they are destroyed.
 */
#include "ConfigurationTargetList.h"

#include <vesk_plugin/presets/ConfigurationTarget.h>

namespace vesk
{
void ConfigurationTargetList::add (ConfigurationTarget* target)
{
    targets.add (target);
}

void ConfigurationTargetList::removeAllInstancesOf (ConfigurationTarget* target)
{
    targets.removeAllInstancesOf (target);
}

ConfigurationTarget* ConfigurationTargetList::findByInstanceTag (const juce::String& text) const
{
    // add() accepts null, so each entry is tested before its tag is read.
    for (auto* target : targets)
        if (target != nullptr && target->getInstanceTag() == text)
            return target;

    return nullptr;
}
} // namespace vesk
