/*
 * Saves a step sequence as a tree and rebuilds it, with step lengths derived from a groove.
 * serialize writes start, end, a "groove" child and one child per step, named by its index;
 * fromValueTree gathers those children by index and has setGroove work out the lengths. A sequence
 * with too many steps lives on only as keptNode, which serialize copies out instead of the steps.
 */
#include "EnvSequence.h"

#include "VarNumbers.h"

#include <vesk_core/utils/ErrorReporter.h>

#include <algorithm>

namespace vesk::EnvSequence
{
namespace
{
    bool isObjectKey (const juce::Identifier& name)
    {
        return name == juce::Identifier ("object_type") || name == juce::Identifier ("object_version")
               || name == juce::Identifier ("object_property_name");
    }
} // namespace

Sequence::Sequence()
    : steps (16)
{
    setGroove (Groove());
}

// Runs the groove from its beginning over the steps: those at even indices get evenLength, the
// others oddLength. With lengths 0.75 and 0.25, three steps get 0.75, 0.25 and 0.75, leaving
// counter at 3 and position at 1.75.
void Sequence::setGroove (Groove newGroove)
{
    newGroove.position = 0.0;
    newGroove.counter = 0;

    for (auto& step : steps)
    {
        const auto length = (newGroove.counter % 2 != 0) ? newGroove.oddLength : newGroove.evenLength;
        ++newGroove.counter;
        newGroove.position += length;
        step.length = length;
    }

    groove = newGroove;
}

void Sequence::serialize (juce::ValueTree& tree, int& version, juce::String& typeNameOut)
{
    typeNameOut = typeName;
    version = 1;

    if (keptNode.isValid())
    {
        for (int i = 0; i < keptNode.getNumProperties(); ++i)
        {
            const auto name = keptNode.getPropertyName (i);

            if (!isObjectKey (name))
                tree.setProperty (name, keptNode.getProperty (name), nullptr);
        }

        // A ValueTree child has one parent, so appending the kept child itself would take it out
        // of keptNode and the next save would lack it.
        for (const auto& child : keptNode)
            tree.appendChild (child.createCopy(), nullptr);

        return;
    }

    juce::ValueTree grooveNode ("groove");
    groove.writeTo (grooveNode);
    tree.appendChild (grooveNode, nullptr);
    tree.setProperty ("start", start, nullptr);
    tree.setProperty ("end", end, nullptr);

    for (size_t k = 0; k < steps.size(); ++k)
    {
        const auto& step = steps[k];
        juce::ValueTree stepNode{juce::Identifier (juce::String ((int) k))};
        stepNode.setProperty ("accent", step.accent, nullptr);
        stepNode.setProperty ("length", step.length, nullptr);
        stepNode.setProperty ("amp", step.amp, nullptr);
        stepNode.setProperty ("type", step.type, nullptr);
        tree.appendChild (stepNode, nullptr);
    }
}

juce::ReferenceCountedObject* Sequence::fromValueTree (const juce::ValueTree& node)
{
    auto* sequence = new Sequence(); // held by the garbage collector
    sequence->steps.clear();
    sequence->start = VarNumbers::toInt (node.getProperty ("start"));
    sequence->end = VarNumbers::toInt (node.getProperty ("end"));

    // One pass over the children finds each step's node, however many children there are.
    std::vector<int> firstChildOfStep ((size_t) maxSteps + 1, -1);

    for (int i = 0; i < node.getNumChildren(); ++i)
    {
        const auto type = node.getChild (i).getType().toString();

        // At most five digits, so getIntValue cannot overflow.
        if (type.isEmpty() || type.length() > 5 || !type.containsOnly ("0123456789"))
            continue;

        const auto k = type.getIntValue();

        // The comparison refuses leading zeros, as "007" reads as 7 but is not "7". Of children
        // with the same name the first counts.
        if (type == juce::String (k) && k <= maxSteps && firstChildOfStep[(size_t) k] < 0)
            firstChildOfStep[(size_t) k] = i;
    }

    // Too long means that every index from 0 to maxSteps is present. With a gap at 3, the loop
    // below reads steps 0 to 2 and stops.
    if (firstChildOfStep[(size_t) maxSteps] >= 0 && std::find (firstChildOfStep.begin(), firstChildOfStep.end(), -1) == firstChildOfStep.end())
    {
        sequence->keptNode = node.createCopy();
        reportError (2, juce::String (__LINE__), __FILE__, "A stored step sequence has more than " + juce::String (maxSteps) + " steps; it is kept unchanged but not used.");
        return sequence;
    }

    for (int k = 0; k < maxSteps && firstChildOfStep[(size_t) k] >= 0; ++k)
    {
        const auto stepNode = node.getChild (firstChildOfStep[(size_t) k]);
        Step step;
        step.accent = static_cast<bool> (stepNode.getProperty ("accent"));
        step.length = VarNumbers::toDouble (stepNode.getProperty ("length"));
        step.amp = VarNumbers::toDouble (stepNode.getProperty ("amp"));
        step.setShape (VarNumbers::toInt (stepNode.getProperty ("type")));
        sequence->steps.push_back (step);
    }

    // Must follow the loop, since it sets only steps already added; it replaces the lengths read
    // from the nodes.
    sequence->setGroove (Groove::fromValueTree (node.getChildWithName ("groove")));
    return sequence;
}
} // namespace vesk::EnvSequence
