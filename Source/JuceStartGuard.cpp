// Linked into the plug-in's VST3 and LV2 modules only, with the linker's --wrap for the constructor
// and destructor of JUCE's ScopedJuceInitialiser_GUI. Each of JUCE's wrapper objects (an LV2
// instance, a VST3 component, its editor, the factory's createInstance) holds one; JUCE counts them
// in a plain int and starts or shuts down its GUI layer at the first and the last. A host may build
// or free instances on two of its threads at once, and a count lost between them shuts JUCE down
// under a live instance or starts it twice. Here they count one at a time.

#include <mutex>

extern "C" void __real__ZN4juce25ScopedJuceInitialiser_GUIC1Ev (void* self);
extern "C" void __real__ZN4juce25ScopedJuceInitialiser_GUID1Ev (void* self);

namespace
{
// Recursive: JUCE's shutdown deletes objects that may hold an initialiser of their own. Never
// destroyed: a host that calls exit() may still have a thread in here.
std::recursive_mutex& startLock()
{
    static auto* lock = new std::recursive_mutex();
    return *lock;
}
} // namespace

extern "C" void __wrap__ZN4juce25ScopedJuceInitialiser_GUIC1Ev (void* self)
{
    const std::lock_guard<std::recursive_mutex> one (startLock());
    __real__ZN4juce25ScopedJuceInitialiser_GUIC1Ev (self);
}

extern "C" void __wrap__ZN4juce25ScopedJuceInitialiser_GUID1Ev (void* self)
{
    const std::lock_guard<std::recursive_mutex> one (startLock());
    __real__ZN4juce25ScopedJuceInitialiser_GUID1Ev (self);
}
