#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** A message: an address id and a payload; copied freely. */
struct Msg
{
    int id = 0;
    juce::var value;
};

/** True when both messages name the same address and carry equal values. */
bool operator== (const Msg& a, const Msg& b);

/** True when the messages differ in address or value. */
bool operator!= (const Msg& a, const Msg& b);
} // namespace vesk
