#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace vesk
{
/** The framework's shared look-and-feel, held by every processor and editor of the process
    through juce::SharedResourcePointer<LookAndFeelVK>; the last holder deletes it. */
class LookAndFeelVK : public juce::LookAndFeel_V4
{
public:
    LookAndFeelVK();

    /** Stops being the process's default look-and-feel first, if it still is. */
    ~LookAndFeelVK() override;

    /** The number of LookAndFeelVK objects alive in the process. */
    static int getNumLiveInstances() noexcept { return liveInstances.load(); }

private:
    static std::atomic<int> liveInstances;

    JUCE_DECLARE_NON_COPYABLE (LookAndFeelVK)
};
} // namespace vesk
