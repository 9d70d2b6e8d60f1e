// The VST3 module's factory, in front of JUCE's (whose entry point is renamed for this module when
// it is compiled). What goes one at a time here, and why:
//   - component makings, up to the end of their processor's construction: JUCE's component
//     constructor writes process-wide state of its own unguarded (the wrapper type the module was
//     loaded as) just before it makes the processor, and processors are made one at a time;
//   - JUCE's factory itself: it keeps the host context in a plain member that each making reads
//     as it begins, and its first making and last release write a static. Makings share it up to
//     the start of their processor's construction (a controller's, to its end); giving the host
//     context, asking for the factory and releasing it take it alone.
// Neither is held where a making waits for the message thread (the host's UI thread once an
// editor shows): JUCE's component constructor takes the message manager's lock once, to swap a
// pointer after its processor is made, and the making has let both go by then
// (ProcessorMaking.h). So a making on another thread holds the message thread only for JUCE's own
// swap, and whatever the message thread waits for here is a making that waits for nothing of it.
// Each making also holds one of JUCE's initialisers from before it waits for anything here to
// after it has let go of all of it, so that JUCE's last shutdown, which stops its message thread
// and waits for it, never comes inside them; and it holds JUCE's message thread for as long as
// JUCE lives (JuceStartGuard.h), so that no release stops it under a message manager that lives
// on. Releasing a component is not held up: a teardown waits for its own threads, and no other
// instance should wait for that.
#undef GetPluginFactory
#include "JuceStartGuard.h"
#include "ProcessorMaking.h"

#include <juce_events/juce_events.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

using namespace Steinberg;

extern "C" IPluginFactory* PLUGIN_API juceGetPluginFactory();

namespace
{
// Both never destroyed: a host that calls exit() may still have a thread creating a component.
std::mutex& componentTurn()
{
    static auto* lock = new std::mutex();
    return *lock;
}

std::shared_mutex& juceFactoryLock()
{
    static auto* lock = new std::shared_mutex();
    return *lock;
}

// The host context last given to JUCE's factory, with a reference of this module's own, so that a
// making that read it still has it when it is replaced or JUCE's factory goes. Under
// juceFactoryLock.
FUnknown* givenContext = nullptr;

void forgetTheGivenContext()
{
    if (auto* context = std::exchange (givenContext, nullptr))
        context->release();
}

class OneAtATimeFactory final : public IPluginFactory3
{
public:
    explicit OneAtATimeFactory (IPluginFactory* juceFactory)
        : inner (juceFactory)
    {
        if (inner->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&inner2)) != kResultOk)
            inner2 = nullptr;
        if (inner->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&inner3)) != kResultOk)
            inner3 = nullptr;

        for (int32 i = 0; i < inner->countClasses(); ++i)
        {
            PClassInfo info{};
            if (inner->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                componentClasses.push_back (FUID::fromTUID (info.cid));
        }
    }

    virtual ~OneAtATimeFactory()
    {
        const std::unique_lock<std::shared_mutex> alone (juceFactoryLock());
        if (inner3 != nullptr)
            inner3->release();
        if (inner2 != nullptr)
            inner2->release();
        // JUCE's factory forgets itself, and its host context, when its last reference goes.
        if (inner->release() == 0)
            forgetTheGivenContext();
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        const auto is = [&iid] (const TUID other)
        { return FUnknownPrivate::iidEqual (iid, other); };
        if (is (FUnknown::iid) || is (IPluginFactory::iid) || (inner2 != nullptr && is (IPluginFactory2::iid)) || (inner3 != nullptr && is (IPluginFactory3::iid)))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return inner->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return inner->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return inner->getClassInfo (index, info); }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString iid, void** obj) override
    {
        const juce::ScopedJuceInitialiser_GUI keepsJuceUp;
        sonaplex::holdJuceMessageThread();

        std::unique_lock<std::mutex> turn (componentTurn(), std::defer_lock);
        if (cid != nullptr && isComponent (cid))
            turn.lock();
        std::shared_lock<std::shared_mutex> sharesTheFactory (juceFactoryLock());
        auto* const context = givenContext;
        if (context != nullptr)
            context->addRef();

        const sonaplex::ProcessorMaking making ([&sharesTheFactory]
                                                { sharesTheFactory.unlock(); },
                                                [&turn]
                                                {
                                                    if (turn.owns_lock())
                                                        turn.unlock();
                                                });
        const auto result = inner->createInstance (cid, iid, obj);

        if (context != nullptr)
            context->release();
        return result;
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override { return inner2 != nullptr ? inner2->getClassInfo2 (index, info) : kNotImplemented; }
    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override { return inner3 != nullptr ? inner3->getClassInfoUnicode (index, info) : kNotImplemented; }

    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        if (inner3 == nullptr)
            return kNotImplemented;
        const std::unique_lock<std::shared_mutex> alone (juceFactoryLock());
        if (context != nullptr)
            context->addRef();
        forgetTheGivenContext();
        givenContext = context;
        return inner3->setHostContext (context);
    }

private:
    bool isComponent (FIDString cid) const
    {
        for (const auto& component : componentClasses)
            if (FUnknownPrivate::iidEqual (component.toTUID(), cid))
                return true;
        return false;
    }

    IPluginFactory* const inner;
    IPluginFactory2* inner2 = nullptr;
    IPluginFactory3* inner3 = nullptr;
    std::vector<FUID> componentClasses;
    std::atomic<uint32> references{1};
};
} // namespace

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    IPluginFactory* juceFactory = nullptr;
    {
        const std::unique_lock<std::shared_mutex> alone (juceFactoryLock());
        juceFactory = juceGetPluginFactory();
    }
    return juceFactory != nullptr ? new OneAtATimeFactory (juceFactory) : nullptr;
}
