/*
 * Fills a parameter's branch of the store from its representation, adding only what is missing, so
 * that values already there survive repeated calls.
 */
#include "ParameterBindings.h"

#include <vesk_plugin/interthread/ParameterRepresentation.h>

namespace vesk
{
namespace
{
    void setIfAbsent (juce::ValueTree node, const juce::Identifier& key, const juce::var& value)
    {
        if (!node.hasProperty (key))
            node.setProperty (key, value, nullptr);
    }
} // namespace

void writeParameterMetadata (juce::ValueTree storeRoot, const ParameterRepresentation& r)
{
    if (!storeRoot.isValid() || r.index < 0)
        return;

    // ValueTree is a handle to shared data, so the by-value root still changes the caller's tree.
    // Index 7 leads to current/params/7; the null undo manager keeps these writes out of undo.
    auto slot = storeRoot.getOrCreateChildWithName ("current", nullptr)
                    .getOrCreateChildWithName ("params", nullptr)
                    .getOrCreateChildWithName (juce::String (r.index), nullptr);

    auto metadata = slot.getOrCreateChildWithName ("metadata", nullptr);
    setIfAbsent (metadata, "max", (double) r.maximum);
    setIfAbsent (metadata, "min", (double) r.minimum);
    setIfAbsent (metadata, "skew", (double) r.skew);
    setIfAbsent (metadata, "name", r.name);

    setIfAbsent (slot.getOrCreateChildWithName ("value", nullptr), "value", (double) r.defaultValue);
}

void writeAllParameterMetadata (juce::ValueTree storeRoot)
{
    // Slots without a representation are skipped, and gaps do not end the loop.
    for (int i = 0; i < 50; ++i)
        if (const auto r = findParameterRepresentation (storeRoot, i))
            writeParameterMetadata (storeRoot, *r);
}
} // namespace vesk
