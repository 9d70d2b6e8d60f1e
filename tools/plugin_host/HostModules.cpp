#include "HostModules.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include <dlfcn.h>

namespace sonaplex::host
{
using namespace Steinberg;

namespace
{
    // A host context of the test's own, given to the factory; it lives as long as the process.
    class HostContext final : public Vst::IHostApplication
    {
    public:
        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            const juce::String text ("Sonaplex test host");
            text.copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (name), 128 * sizeof (Vst::TChar));
            return kResultOk;
        }

        tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
        {
            *obj = nullptr;
            return kNoInterface;
        }

        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, Vst::IHostApplication_iid))
            {
                *obj = static_cast<Vst::IHostApplication*> (this);
                return kResultOk;
            }
            *obj = nullptr;
            return kNoInterface;
        }

        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    };
} // namespace

//==============================================================================
std::unique_ptr<Vst3Module> Vst3Module::open (const juce::File& bundle, juce::String& error)
{
    const auto binaries = bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    if (binaries.isEmpty())
    {
        error = "no shared object in " + bundle.getFullPathName();
        return nullptr;
    }
    auto module = std::unique_ptr<Vst3Module> (new Vst3Module());
    module->handle = ::dlopen (binaries.getFirst().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    module->getFactory = module->handle != nullptr ? reinterpret_cast<GetFactory> (::dlsym (module->handle, "GetPluginFactory")) : nullptr;
    if (module->getFactory == nullptr)
    {
        error = "no GetPluginFactory in " + binaries.getFirst().getFullPathName();
        return nullptr;
    }

    auto* factory = module->getFactory();
    if (factory == nullptr)
    {
        error = "GetPluginFactory gave no factory";
        return nullptr;
    }
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info{};
        if (factory->getClassInfo (i, &info) != kResultOk)
            continue;
        if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
            std::memcpy (module->componentCid, info.cid, sizeof (TUID));
        else if (std::strcmp (info.category, kVstComponentControllerClass) == 0)
            std::memcpy (module->controllerCid, info.cid, sizeof (TUID));
    }
    factory->release();
    return module;
}

Vst3Module::~Vst3Module()
{
    if (handle != nullptr)
        ::dlclose (handle);
}

FUnknown* Vst3Module::make (const TUID cid, const TUID iid, IPluginFactory*& factory, juce::String& error) const
{
    factory = getFactory();
    if (factory == nullptr)
    {
        error = "GetPluginFactory gave no factory";
        return nullptr;
    }
    void* made = nullptr;
    const auto result = factory->createInstance (cid, iid, &made);
    if (result == kResultOk && made != nullptr)
        return static_cast<FUnknown*> (made);
    if (made != nullptr)
        static_cast<FUnknown*> (made)->release();
    error = "the factory made nothing (" + juce::String (result) + ")";
    return nullptr;
}

juce::String Vst3Module::makeAndFree (const TUID cid, const TUID iid) const
{
    // Freed before the factory, as a host that closes an instance and then the module does.
    IPluginFactory* factory = nullptr;
    juce::String error;
    if (auto* made = make (cid, iid, factory, error))
        made->release();
    if (factory != nullptr)
        factory->release();
    return error;
}

FUnknown* Vst3Module::makeComponentToKeep (juce::String& error) const
{
    IPluginFactory* factory = nullptr;
    auto* made = make (componentCid, Vst::IComponent_iid, factory, error);
    if (factory != nullptr)
        factory->release();
    return made;
}

juce::String Vst3Module::makeComponent() const
{
    return makeAndFree (componentCid, Vst::IComponent_iid);
}

juce::String Vst3Module::makeController() const
{
    return makeAndFree (controllerCid, Vst::IEditController_iid);
}

juce::String Vst3Module::askForTheFactory() const
{
    auto* factory = getFactory();
    if (factory == nullptr)
        return "GetPluginFactory gave no factory";
    factory->release();
    return {};
}

juce::String Vst3Module::giveAHostContext() const
{
    static HostContext context;
    auto* factory = getFactory();
    if (factory == nullptr)
        return "GetPluginFactory gave no factory";
    IPluginFactory3* third = nullptr;
    if (factory->queryInterface (IPluginFactory3_iid, reinterpret_cast<void**> (&third)) == kResultOk && third != nullptr)
    {
        third->setHostContext (&context);
        third->release();
    }
    factory->release();
    return {};
}

//==============================================================================
std::unique_ptr<Lv2Module> Lv2Module::open (const juce::File& bundle, const juce::String& uri, juce::String& error)
{
    const auto binaries = bundle.findChildFiles (juce::File::findFiles, false, "*.so");
    if (binaries.isEmpty())
    {
        error = "no shared object in " + bundle.getFullPathName();
        return nullptr;
    }
    auto module = std::unique_ptr<Lv2Module> (new Lv2Module (bundle, uri));
    module->handle = ::dlopen (binaries.getFirst().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    module->entry = module->handle != nullptr ? reinterpret_cast<LV2_Descriptor_Function> (::dlsym (module->handle, "lv2_descriptor")) : nullptr;
    module->uiEntry = module->handle != nullptr ? reinterpret_cast<LV2UI_DescriptorFunction> (::dlsym (module->handle, "lv2ui_descriptor")) : nullptr;
    if (module->entry != nullptr && module->uiEntry != nullptr)
        std::tie (module->descriptor, module->uiDescriptor) = module->findDescriptors();
    if (module->descriptor == nullptr || module->uiDescriptor == nullptr)
    {
        error = "no plug-in " + uri + " with a user interface in " + binaries.getFirst().getFullPathName();
        return nullptr;
    }
    module->state = static_cast<const LV2_State_Interface*> (module->descriptor->extension_data (LV2_STATE__interface));
    return module;
}

Lv2Module::Lv2Module (const juce::File& bundle, const juce::String& uriToFind)
    : bundlePath ((bundle.getFullPathName() + "/").toStdString())
    , uri (uriToFind.toStdString())
{
}

Lv2Module::~Lv2Module()
{
    if (handle != nullptr)
        ::dlclose (handle);
}

std::pair<const LV2_Descriptor*, const LV2UI_Descriptor*> Lv2Module::findDescriptors() const
{
    const LV2_Descriptor* found = nullptr;
    for (uint32_t i = 0; found == nullptr; ++i)
    {
        const auto* next = entry (i);
        if (next == nullptr)
            break;
        if (uri == next->URI)
            found = next;
    }
    return {found, uiEntry (0)};
}

juce::String Lv2Module::askForDescriptors() const
{
    if (findDescriptors() != std::make_pair (descriptor, uiDescriptor))
        return "the module names no plug-in " + juce::String (uri) + " with a user interface, or other ones than first";
    return {};
}

LV2_Handle Lv2Module::instantiate() const
{
    const int32_t maxBlock = blockSize;
    const LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlock), map (LV2_ATOM__Int), &maxBlock},
                                          {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature mapping{LV2_URID__map, const_cast<LV2_URID_Map*> (&mapFeature)};
    const LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options)};
    const LV2_Feature* features[] = {&mapping, &bounded, &optionsFeature, nullptr};
    return descriptor->instantiate (descriptor, rate, bundlePath.c_str(), features);
}

void Lv2Module::cleanup (LV2_Handle instance) const
{
    descriptor->cleanup (instance);
}

juce::String Lv2Module::makeAndFreeInstance() const
{
    const auto instance = instantiate();
    if (instance == nullptr)
        return "the module made no instance";
    cleanup (instance);
    return {};
}

juce::String Lv2Module::makeAndFreeUi (LV2_Handle instance, void* parentWindow) const
{
    const LV2_Feature mapping{LV2_URID__map, const_cast<LV2_URID_Map*> (&mapFeature)};
    const LV2_Feature access{LV2_INSTANCE_ACCESS_URI, instance};
    const LV2_Feature parent{LV2_UI__parent, parentWindow};
    const LV2_Feature* features[] = {&mapping, &access, &parent, nullptr};
    LV2UI_Widget widget = nullptr;
    const auto ui = uiDescriptor->instantiate (
        uiDescriptor,
        uri.c_str(),
        bundlePath.c_str(),
        [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
        nullptr,
        &widget,
        features);
    if (ui == nullptr)
        return "the module made no user interface";
    // One turn of its loop, as a host's idle timer gives it.
    if (const auto* idle = static_cast<const LV2UI_Idle_Interface*> (uiDescriptor->extension_data (LV2_UI__idleInterface)))
        idle->idle (ui);
    uiDescriptor->cleanup (ui);
    return {};
}

std::string Lv2Module::save (LV2_Handle instance) const
{
    std::string saved;
    if (state != nullptr && state->save != nullptr)
        state->save (
            instance,
            [] (LV2_State_Handle into, uint32_t, const void* value, size_t size, uint32_t, uint32_t) -> LV2_State_Status
            {
                static_cast<std::string*> (into)->assign (static_cast<const char*> (value), size > 0 ? size - 1 : 0);
                return LV2_STATE_SUCCESS;
            },
            &saved,
            LV2_STATE_IS_POD,
            nullptr);
    return saved;
}

void Lv2Module::restore (LV2_Handle instance, const std::string& saved) const
{
    if (state == nullptr || state->restore == nullptr)
        return;
    struct Stored
    {
        const std::string& text;
        LV2_URID key, type;
    } stored{saved, map ((std::string (descriptor->URI) + ":StateString").c_str()), map (LV2_ATOM__String)};
    state->restore (
        instance,
        [] (LV2_State_Handle from, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
        {
            const auto& s = *static_cast<Stored*> (from);
            if (key != s.key)
                return nullptr;
            *size = s.text.size() + 1;
            *type = s.type;
            *flags = LV2_STATE_IS_POD;
            return s.text.c_str();
        },
        &stored,
        LV2_STATE_IS_POD,
        nullptr);
}

LV2_URID Lv2Module::map (const char* text)
{
    static auto* const lock = new std::mutex();
    static auto* const ids = new std::map<std::string, LV2_URID>();
    const std::lock_guard<std::mutex> guard (*lock);
    const auto found = ids->find (text);
    if (found != ids->end())
        return found->second;
    const auto id = (LV2_URID) ids->size() + 1;
    ids->emplace (text, id);
    return id;
}
} // namespace sonaplex::host
