// The VST3 module's factory, in front of JUCE's (whose entry point is renamed for this module when
// it is compiled). JUCE's component constructor writes process-wide state of its own unguarded (the
// wrapper type the module was loaded as), its factory's first making and last release write a
// static, and every making reads the host context the factory keeps: makings, the host context and
// the factory's first making and last release go one at a time here.
//
// JUCE's component constructor also takes the message manager's lock, which waits for the message
// thread (the host's UI thread once an editor shows), and a host may make on that thread too. So
// no thread waits for this module's lock while it holds the message manager's lock: another
// thread takes that lock first (its message thread then rests in its loop, out of any making
// here) and only tries this module's; when a making goes on, it lets the message thread go and
// waits for the making without it. The message thread itself waits for this module's lock
// plainly: whoever holds it then is a making that needs nothing of the message thread (a
// controller's, or one begun on the message thread before JUCE's own took over) or a step that
// waits for nobody. Releasing a component is not held up: a teardown waits for its own threads,
// and no other instance should wait for that.
#undef GetPluginFactory
#include <juce_events/juce_events.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

using namespace Steinberg;

extern "C" IPluginFactory* PLUGIN_API juceGetPluginFactory();

namespace
{
// Never destroyed: a host that calls exit() may still have a thread creating a component.
std::mutex& buildLock()
{
    static auto* lock = new std::mutex();
    return *lock;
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
        // JUCE's factory forgets itself when its last reference goes, which its next making reads.
        const std::lock_guard<std::mutex> one (buildLock());
        if (inner3 != nullptr)
            inner3->release();
        if (inner2 != nullptr)
            inner2->release();
        inner->release();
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
        if (cid == nullptr || !isComponent (cid))
        {
            // JUCE's controller waits for no other thread as it is made.
            const std::lock_guard<std::mutex> one (buildLock());
            return inner->createInstance (cid, iid, obj);
        }

        // What JUCE's making begins with: the message manager is there from now on, made on this
        // thread (which it makes its message thread) if it was not.
        const juce::ScopedJuceInitialiser_GUI keepsTheMessageManager;
        auto* const messageManager = juce::MessageManager::getInstance();
        for (;;)
        {
            if (messageManager->isThisTheMessageThread())
            {
                const std::lock_guard<std::mutex> one (buildLock());
                return inner->createInstance (cid, iid, obj);
            }

            {
                const juce::MessageManagerLock messageThreadRests;
                const std::unique_lock<std::mutex> one (buildLock(), std::try_to_lock);
                if (one.owns_lock())
                    return inner->createInstance (cid, iid, obj);
            }

            // A making goes on, which may wait for the message thread: waited for without holding it.
            const std::lock_guard<std::mutex> madeMeanwhile (buildLock());
        }
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override { return inner2 != nullptr ? inner2->getClassInfo2 (index, info) : kNotImplemented; }
    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override { return inner3 != nullptr ? inner3->getClassInfoUnicode (index, info) : kNotImplemented; }
    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        // JUCE's factory keeps it in a plain member that each making reads.
        const std::lock_guard<std::mutex> one (buildLock());
        return inner3 != nullptr ? inner3->setHostContext (context) : kNotImplemented;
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
        const std::lock_guard<std::mutex> one (buildLock());
        juceFactory = juceGetPluginFactory();
    }
    return juceFactory != nullptr ? new OneAtATimeFactory (juceFactory) : nullptr;
}
