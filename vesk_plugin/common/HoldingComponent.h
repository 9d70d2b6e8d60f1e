#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** The plain component an editor builds its user interface into. */
class HoldingComponent : public juce::Component
{
public:
    HoldingComponent() = default;

private:
    JUCE_DECLARE_NON_COPYABLE (HoldingComponent)
};
} // namespace vesk
