// The LV2 module's entry points, in front of JUCE's (renamed for this module when it is compiled).
//
// Instances: a host may instantiate on two of its threads at once, and JUCE's instance constructor
// writes process-wide state of its own unguarded (the wrapper type the module was loaded as) just
// before it makes the processor: instances are made one at a time here, up to the end of their
// processor's construction (ProcessorMaking.h), as the VST3 module makes its components. JUCE's
// LV2 instance takes no message manager lock and the processor's constructor waits for no other
// thread, so the host's UI thread waits here only for a processor being made that finishes
// without it. Each making also holds one of JUCE's initialisers from before it waits here to
// after it has let go: JUCE's last shutdown, which stops its message thread and waits for it,
// never comes inside the lock; and it holds JUCE's message thread for as long as JUCE lives
// (JuceStartGuard.h), so that no cleanup stops it under a message manager that lives on. Cleanup
// is not held up: a teardown waits for its own threads, and no other instance should wait for it.
//
// User interfaces: JUCE runs its message loop on the host's thread while one shows (each idle
// call makes the calling thread its message thread), and its components are the message thread's
// alone. A host may make, idle and free user interfaces on more than one thread: every call into
// a user interface goes one at a time here, each on the message thread of the moment (the calling
// thread is made it while another user interface lives; JUCE's own making of the first makes it
// so, and the last one's cleanup gives the loop back to JUCE's thread). No such call waits for
// another thread: JUCE's LV2 user interfaces take no message manager lock.

#undef lv2_descriptor
#undef lv2ui_descriptor
#include "JuceStartGuard.h"
#include "ProcessorMaking.h"

#include <juce_events/juce_events.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <mutex>

extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* juce_lv2ui_descriptor (uint32_t index);

namespace
{
// Both never destroyed: a host that calls exit() may still have a thread in here.
std::mutex& instanceTurn()
{
    static auto* lock = new std::mutex();
    return *lock;
}

// Recursive: a host may answer a user interface's call to it (a resize) with a call into it.
std::recursive_mutex& uiTurn()
{
    static auto* lock = new std::recursive_mutex();
    return *lock;
}

const LV2_Descriptor* juceDescriptor = nullptr;
const LV2UI_Descriptor* juceUi = nullptr;
const LV2UI_Idle_Interface* juceIdle = nullptr;
const LV2UI_Resize* juceResize = nullptr;
const LV2_Options_Interface* juceOptions = nullptr;

// Under uiTurn.
int liveUis = 0;

LV2_Handle instantiateOneAtATime (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    const juce::ScopedJuceInitialiser_GUI keepsJuceUp;
    sonaplex::holdJuceMessageThread();
    std::unique_lock<std::mutex> turn (instanceTurn());
    const sonaplex::ProcessorMaking making ([] {},
                                            [&turn]
                                            { turn.unlock(); });
    return juceDescriptor->instantiate (juceDescriptor, sampleRate, bundlePath, features);
}

/** One call into a user interface: its turn, on the message thread of the moment. */
class UiCall
{
public:
    UiCall()
        : turn (uiTurn())
    {
        // While none lives, JUCE's own thread runs the loop, and JUCE's making of the first takes it.
        if (liveUis > 0)
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

private:
    const std::lock_guard<std::recursive_mutex> turn;
};

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    const UiCall call;
    const auto made = juceUi->instantiate (juceUi, pluginUri, bundlePath, write, controller, widget, features);
    if (made != nullptr)
        ++liveUis;
    return made;
}

void cleanupUi (LV2UI_Handle ui)
{
    const UiCall call;
    juceUi->cleanup (ui);
    --liveUis;
}

void portEvent (LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    const UiCall call;
    juceUi->port_event (ui, port, size, format, buffer);
}

const LV2UI_Idle_Interface idle{[] (LV2UI_Handle ui)
                                {
                                    const UiCall call;
                                    return juceIdle->idle (ui);
                                }};

const LV2UI_Resize resize{nullptr, [] (LV2UI_Feature_Handle ui, int width, int height)
                          {
                              const UiCall call;
                              return juceResize->ui_resize (ui, width, height);
                          }};

const LV2_Options_Interface options{[] (LV2_Handle ui, LV2_Options_Option* asked)
                                    {
                                        const UiCall call;
                                        return juceOptions->get (ui, asked);
                                    },
                                    [] (LV2_Handle ui, const LV2_Options_Option* given)
                                    {
                                        const UiCall call;
                                        return juceOptions->set (ui, given);
                                    }};

const void* uiExtensionData (const char* uri)
{
    const auto* juceData = juceUi->extension_data (uri);
    if (juceData == nullptr)
        return nullptr;
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idle;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resize;
    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return &options;
    return juceData;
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

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    static const LV2UI_Descriptor descriptor = []
    {
        juceUi = juce_lv2ui_descriptor (0);
        juceIdle = static_cast<const LV2UI_Idle_Interface*> (juceUi->extension_data (LV2_UI__idleInterface));
        juceResize = static_cast<const LV2UI_Resize*> (juceUi->extension_data (LV2_UI__resize));
        juceOptions = static_cast<const LV2_Options_Interface*> (juceUi->extension_data (LV2_OPTIONS__interface));
        return LV2UI_Descriptor{juceUi->URI, instantiateUi, cleanupUi, portEvent, uiExtensionData};
    }();
    return index == 0 ? &descriptor : nullptr;
}
