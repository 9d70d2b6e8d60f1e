#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
class ConfigurationTarget;

/** The processor's list of configuration targets, in registration order; owns none. Message thread. */
class ConfigurationTargetList
{
public:
    ConfigurationTargetList() = default;

    /** Appends the target (also when its instance tag is already listed). */
    void add (ConfigurationTarget* target);

    /** Removes every occurrence of the target. */
    void removeAllInstancesOf (ConfigurationTarget* target);

    /** The first target whose instance tag equals text exactly; null when none. */
    ConfigurationTarget* findByInstanceTag (const juce::String& text) const;

    /** The number of entries. */
    int size() const noexcept { return targets.size(); }

    /** Entry i, or null. */
    ConfigurationTarget* operator[] (int i) const noexcept { return targets[i]; }

private:
    juce::Array<ConfigurationTarget*> targets;

    JUCE_DECLARE_NON_COPYABLE (ConfigurationTargetList)
};
} // namespace vesk
