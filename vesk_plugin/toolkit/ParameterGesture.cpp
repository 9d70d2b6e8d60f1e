/*
 * Brackets a control's movement in host change gestures: begin() opens one per bound slot and
 * records it, end() closes exactly those recorded. The open flags live in the processor and are
 * shared between controls, so a slot has one holder at a time.
 */
#include "ParameterGesture.h"

#include <vesk_plugin/common/TolvaneProcessor.h>
#include <vesk_plugin/ui/UiDefinition.h>

namespace vesk
{
ParameterGesture::~ParameterGesture()
{
    end();
}

void ParameterGesture::begin (TolvaneProcessor* processorToTell, UiDefinition& definition, const juce::StringArray& attributes)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isOpen() || processorToTell == nullptr)
        return;

    const auto& parameters = processorToTell->getParameters();
    auto& gestures = processorToTell->getParameterGestures();

    for (const auto& attribute : attributes)
    {
        // An unbound attribute gains no node for asking.
        if (!definition.getAttributeNode (attribute).isValid())
            continue;

        const auto slot = definition.getParamId (attribute);

        // A slot held by another control already reaches the host inside that gesture.
        if (!juce::isPositiveAndBelow (slot, parameters.size()) || gestures.isOpen (slot))
            continue;

        // Marking the slot here also makes a second attribute bound to it skip it.
        gestures.setOpen (slot, true);
        parameters[slot]->beginChangeGesture();
        openSlots.push_back (slot);
    }

    if (isOpen())
        processor = processorToTell;
}

void ParameterGesture::end()
{
    if (!isOpen())
        return;

    // Emptied before the host is called, so a nested end() finds nothing open and no slot is
    // closed twice.
    const auto slots = std::exchange (openSlots, {});
    auto& gestures = processor->getParameterGestures();
    const auto& parameters = processor->getParameters();

    for (const auto slot : slots)
    {
        gestures.setOpen (slot, false);
        parameters[slot]->endChangeGesture();
    }
}
} // namespace vesk
