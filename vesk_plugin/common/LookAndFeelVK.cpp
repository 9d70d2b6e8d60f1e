#include "LookAndFeelVK.h"

namespace vesk
{
std::atomic<int> LookAndFeelVK::liveInstances{0};

LookAndFeelVK::LookAndFeelVK()
{
    ++liveInstances;
}

LookAndFeelVK::~LookAndFeelVK()
{
    // Desktop keeps only a weak reference to its default: a deleted default would leave every
    // component without a look-and-feel to fall back on.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        auto& desktop = juce::Desktop::getInstance();

        if (&desktop.getDefaultLookAndFeel() == this)
            desktop.setDefaultLookAndFeel (nullptr);
    }

    --liveInstances;
}
} // namespace vesk
