#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::test
{
/** The temporary folder that HOME, XDG_DATA_HOME and XDG_CONFIG_HOME point at for this run. */
juce::File getTestHome();

/** A fresh, empty folder below the test home, removed when the object goes. */
class ScopedTempFolder
{
public:
    ScopedTempFolder();
    ~ScopedTempFolder();

    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScopedTempFolder)
};

/** Points HOME and the XDG folders at a new temporary folder; called once by the test main. */
void isolateHomeFolder();
} // namespace sonaplex::test
