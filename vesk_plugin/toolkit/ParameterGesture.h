#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vesk
{
class TolvaneProcessor;
class UiDefinition;

/** A change gesture a control holds open on the host parameters its attributes are bound to, for
    as long as the user holds the control (a drag from mouse down to mouse up), so that a host
    writing automation records the whole movement as one gesture. While it is open, the values the
    control writes reach the host inside it (PluginParameterDatabase::notifyHost opens none of its
    own). Message thread. */
class ParameterGesture
{
public:
    ParameterGesture() = default;
    /** Ends a gesture still open. */
    ~ParameterGesture();

    /** Opens the gesture on the slot of each attribute bound to one, unless this one is open
        already; an attribute without a slot, or a slot another control holds open, is passed
        over. The processor (may be null: nothing opens) must outlive this, or see end() first. */
    void begin (TolvaneProcessor* processor, UiDefinition& definition, const juce::StringArray& attributes);

    /** Closes the gesture on every slot it opened; nothing when none is open. */
    void end();

    /** Whether the gesture holds any slot open. */
    bool isOpen() const noexcept { return !openSlots.empty(); }

private:
    TolvaneProcessor* processor = nullptr;
    std::vector<int> openSlots;

    ParameterGesture (const ParameterGesture&) = delete;
    ParameterGesture& operator= (const ParameterGesture&) = delete;
};
} // namespace vesk
