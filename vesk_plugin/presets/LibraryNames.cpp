#include "LibraryNames.h"

#include <platform/LibraryNameRule.h>

namespace vesk
{
juce::Result checkLibraryName (const juce::String& name)
{
    // One rule for every name that becomes a library folder or a preset, shared with Corpusmaker.
    return sonaplex::platform::checkLibraryName (name);
}
} // namespace vesk
