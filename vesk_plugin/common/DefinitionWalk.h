#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace vesk
{
/** A visit of one object: its path of names ("a/b") and its node. */
using ObjectVisitor = std::function<void (const juce::String& path, juce::ValueTree object)>;

/** Visits the objects below root in pre-order (preVisit) and again after their children
    (postVisit); either callback may be empty. */
void walkObjects (const juce::ValueTree& root, const ObjectVisitor& preVisit, const ObjectVisitor& postVisit);

/** Writes every attribute's "defaultvalue" (void when absent) into the store property the
    attribute is bound to; unbound attributes write nothing. */
void applyDefaultValues (const juce::ValueTree& object);
} // namespace vesk
