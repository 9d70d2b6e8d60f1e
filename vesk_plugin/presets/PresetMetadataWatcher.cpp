#include "PresetMetadataWatcher.h"

namespace vesk
{
PresetMetadataWatcher::PresetMetadataWatcher (const ValueTreePath& statePath)
    : fixation (statePath)
{
    watchers.addTreeWatcher (ValueTreePath (statePath), [this]
                             {
                                 if (callback)
                                     callback(); });
}

PresetMetadata PresetMetadataWatcher::getMetadata()
{
    return PresetMetadata (fixation.getNode());
}

void PresetMetadataWatcher::setCallback (std::function<void()> newCallback)
{
    callback = std::move (newCallback);

    if (callback)
        callback();
}
} // namespace vesk
