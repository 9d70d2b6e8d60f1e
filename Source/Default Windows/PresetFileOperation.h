#pragma once

#include <juce_core/juce_core.h>

class PresetManagerView;

/** A change to the preset library that the preset manager started and that may wait for the
    user (a name, a conflict decision). The view owns it until it has finished and another one
    arrives, or until the view goes. Message thread. */
class PresetFileOperation
{
public:
    explicit PresetFileOperation (PresetManagerView& view);
    virtual ~PresetFileOperation();

    /** Whether the operation has nothing left to do. */
    bool isFinished() const noexcept { return finished; }

protected:
    bool finished = false;
    PresetManagerView& view;

private:
    JUCE_DECLARE_NON_COPYABLE (PresetFileOperation)
};
