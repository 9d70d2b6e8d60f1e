#pragma once

#include <vesk_plugin/presets/PresetMetadata.h>
#include <vesk_plugin/store/TreeWatcherList.h>

#include <functional>

namespace vesk
{
/** Follows a target's state node and runs a callback on every change below it, so a view can
    show the current preset's name. Message thread. */
class PresetMetadataWatcher
{
public:
    /** Fixes on the path (creating what is missing) and watches its subtree. */
    explicit PresetMetadataWatcher (const ValueTreePath& statePath);

    /** The metadata of the watched node ("__metadata" is created when missing). */
    PresetMetadata getMetadata();

    /** Stores the callback and calls it once at once. */
    void setCallback (std::function<void()> callback);

private:
    TreeWatcherList watchers;
    std::function<void()> callback;
    ValueTreeFixation fixation;

    JUCE_DECLARE_NON_COPYABLE (PresetMetadataWatcher)
};
} // namespace vesk
