// The LV2 module's entry point, in front of JUCE's (renamed for this module when it is compiled). A
// host may instantiate on two of its threads at once, and JUCE's instance constructor writes
// process-wide state of its own unguarded (the wrapper type the module was loaded as): instances
// are built one at a time here. Holding the lock across the whole making waits for no message
// thread: JUCE's LV2 instance takes no message manager lock, and the processor's constructor waits
// for no other thread, so the host's UI thread (the plug-in's message thread once a user interface
// shows) waits here only for a making that finishes without it. User interfaces are not held up
// by it: JUCE's making of one writes nothing that is shared. Cleanup is not held up either: a
// teardown waits for its own threads, and no other instance should wait for that.

#undef lv2_descriptor
#include <lv2/core/lv2.h>

#include <mutex>

extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);

namespace
{
// Never destroyed: a host that calls exit() may still have a thread building an instance.
std::mutex& buildLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

const LV2_Descriptor* juceDescriptor = nullptr;

LV2_Handle instantiateOneAtATime (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    const std::lock_guard<std::mutex> one (buildLock());
    return juceDescriptor->instantiate (juceDescriptor, sampleRate, bundlePath, features);
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    static const LV2_Descriptor descriptor = []
    {
        juceDescriptor = juce_lv2_descriptor (0);
        auto ours = *juceDescriptor;
        ours.instantiate = instantiateOneAtATime;
        return ours;
    }();
    return index == 0 ? &descriptor : nullptr;
}
