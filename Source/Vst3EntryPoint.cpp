// The VST3 module's factory, in front of JUCE's (whose entry point is renamed for this module when
// it is compiled). A host may create components on two of its threads at once, and JUCE's component
// constructor writes process-wide state of its own unguarded (the wrapper type the module was
// loaded as), as does its factory's first making: both are done one at a time here. Releasing a
// component is not held up by it: a teardown waits for its own threads, and no other instance
// should wait for that.

#undef GetPluginFactory
#include <pluginterfaces/base/ipluginbase.h>

#include <atomic>
#include <mutex>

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
        const std::lock_guard<std::mutex> one (buildLock());
        return inner->createInstance (cid, iid, obj);
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override { return inner2 != nullptr ? inner2->getClassInfo2 (index, info) : kNotImplemented; }
    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override { return inner3 != nullptr ? inner3->getClassInfoUnicode (index, info) : kNotImplemented; }
    tresult PLUGIN_API setHostContext (FUnknown* context) override { return inner3 != nullptr ? inner3->setHostContext (context) : kNotImplemented; }

private:
    IPluginFactory* const inner;
    IPluginFactory2* inner2 = nullptr;
    IPluginFactory3* inner3 = nullptr;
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
