#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vesk
{
class ParameterRepresentation;

/** Under root / "current" / "params" / index, creates "metadata" (with "max", "min", "skew",
    "name") and "value" (with "value" = the default) where missing; never overwrites. */
void writeParameterMetadata (juce::ValueTree storeRoot, const ParameterRepresentation& representation);

/** writeParameterMetadata for every slot 0 to 49 that has a representation under "parameter_info". */
void writeAllParameterMetadata (juce::ValueTree storeRoot);
} // namespace vesk
