// Build-race mode: the host's UI thread makes and frees instances and asks for the module's entry
// while a host thread of its own builds, as a host does that scans or loads on a worker while the
// user opens plug-ins.
//
//   sonaplex_plugin_host build-race VST3|LV2 <bundle> [<plug-in URI>] [--rounds N]
//
// A first instance, made by JUCE's hosting, shows its editor in a window (under an X server): this
// thread then drives the plug-in's message loop, and so is the plug-in's message thread. Each step
// starts a host thread that builds an instance and frees it, and this thread does one act of its
// own, in one order:
//   - the host thread first (this thread acts 0, 3 or 30 ms after the host thread went in),
//   - this thread first (the host thread goes in 0, 3 or 30 ms after this thread did),
//   - both at once;
// VST3 acts: a component made and freed, a controller made and freed, the factory asked for, given
// a host context and released; the host thread makes a component through a factory of its own.
// LV2 acts: an instance made and freed, a user interface made on an instance of this thread's and
// freed, the descriptors asked for; the host thread makes an instance. The module is reached
// straight through its entry point (JUCE's hosting makes every instance on its message thread).
// Then this thread handles its messages until the host thread is done.
// A watchdog thread bounds each step: past it the run prints "HANG:" with the step and every
// thread's stack (gdb, where it is found) and ends the process with exit code 3.

#include "HostBuildRace.h"
#include "HostSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sonaplex::host
{
namespace
{
    using namespace Steinberg;

    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    // How long one step may take on a loaded machine before the watchdog calls it hung.
    constexpr int stepBoundMs = 180 * 1000;
    constexpr int lagsMs[] = {0, 3, 30};

    //==============================================================================
    // Ends the process with a clear line and every thread's stack when a step outlives its bound:
    // a hung thread cannot say so itself.
    class Watchdog
    {
    public:
        Watchdog()
            : thread ([this]
                      { run(); })
        {
        }

        ~Watchdog()
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                stopping = true;
            }
            woken.notify_all();
            thread.join();
        }

        void step (const std::string& what)
        {
            const std::lock_guard<std::mutex> guard (lock);
            current = what;
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (stepBoundMs);
        }

    private:
        void run()
        {
            std::unique_lock<std::mutex> guard (lock);
            while (!stopping)
            {
                woken.wait_for (guard, std::chrono::milliseconds (250));
                if (!stopping && !current.empty() && std::chrono::steady_clock::now() > deadline)
                {
                    std::cout << "HANG: " << current << ": not done within " << stepBoundMs / 1000 << " s; the threads' stacks follow" << std::endl;
                    printStacks();
                    std::cout << "HANG: " << current << std::endl;
                    std::_Exit (3);
                }
            }
        }

        static void printStacks()
        {
            // posix_spawn, not fork (the host refuses its own forks): gdb attaches to this process.
            ::prctl (PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
            const auto pid = std::to_string (::getpid());
            const char* argv[] = {"timeout", "60", "gdb", "-p", pid.c_str(), "-batch", "-ex", "thread apply all bt", nullptr};
            pid_t child = 0;
            if (::posix_spawnp (&child, "timeout", nullptr, nullptr, const_cast<char**> (argv), environ) != 0)
            {
                std::cout << "(no stacks: gdb could not be started)" << std::endl;
                return;
            }
            int status = 0;
            ::waitpid (child, &status, 0);
        }

        std::mutex lock;
        std::condition_variable woken;
        std::string current;
        std::chrono::steady_clock::time_point deadline;
        bool stopping = false;
        std::thread thread;
    };

    //==============================================================================
    enum class Order
    {
        hostThreadFirst,
        uiThreadFirst,
        together
    };

    std::string describe (Order order, int lagMs)
    {
        switch (order)
        {
            case Order::hostThreadFirst:
                return "the host thread first, this thread " + std::to_string (lagMs) + " ms later";
            case Order::uiThreadFirst:
                return "this thread first, the host thread " + std::to_string (lagMs) + " ms later";
            case Order::together:
                break;
        }
        return "both at once";
    }

    void lag (int ms)
    {
        // Only spreads the steps over the other side's making; no result depends on it.
        if (ms > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    }

    /** Runs hostWork on a new thread and uiWork on this one in the order given, then handles this
        thread's messages until the host thread is done. Each work returns its failure, or nothing. */
    juce::String raceStep (Order order, int lagMs, const std::function<juce::String()>& hostWork, const std::function<juce::String()>& uiWork)
    {
        std::atomic<bool> hostGoingIn{false}, uiGoingIn{false}, go{false}, hostDone{false};
        juce::String hostError;

        std::thread hostThread ([&]
                                {
            if (order == Order::uiThreadFirst)
            {
                while (!uiGoingIn.load())
                    std::this_thread::yield();
                lag (lagMs);
            }
            else if (order == Order::together)
            {
                while (!go.load())
                    std::this_thread::yield();
            }
            hostGoingIn = true;
            hostError = hostWork();
            hostDone = true; });

        if (order == Order::hostThreadFirst)
        {
            while (!hostGoingIn.load())
                std::this_thread::yield();
            lag (lagMs);
        }
        else if (order == Order::together)
        {
            go = true;
        }
        uiGoingIn = true;
        const auto uiError = uiWork();

        // The host thread's freeing may wait for this thread's messages (JUCE's VST3 wrapper takes
        // the message manager's lock to delete its component).
        waitFor ([&]
                 { return hostDone.load(); },
                 stepBoundMs * 2);
        hostThread.join();

        if (uiError.isNotEmpty())
            return "this thread: " + uiError;
        if (hostError.isNotEmpty())
            return "the host thread: " + hostError;
        return {};
    }

    //==============================================================================
    // A host context of the test's own, given to the factory; it lives as long as the process.
    class HostContext final : public Vst::IHostApplication
    {
    public:
        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            const juce::String text ("Sonaplex build race");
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

    // The VST3 module reached through its own entry point, as a host's loader does.
    class Vst3Module
    {
    public:
        static std::unique_ptr<Vst3Module> open (const juce::File& bundle, juce::String& error)
        {
            const auto binaries = bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
            if (binaries.isEmpty())
            {
                error = "no shared object in " + bundle.getFullPathName();
                return nullptr;
            }
            auto module = std::unique_ptr<Vst3Module> (new Vst3Module());
            // The module JUCE's hosting loaded already: the same one, entered once.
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

        ~Vst3Module()
        {
            if (handle != nullptr)
                ::dlclose (handle);
        }

        /** Asks for the factory, makes one of the class as the interface and frees both. */
        juce::String makeAndFree (const TUID cid, const TUID iid) const
        {
            auto* factory = getFactory();
            if (factory == nullptr)
                return "GetPluginFactory gave no factory";
            void* made = nullptr;
            const auto result = factory->createInstance (cid, iid, &made);
            if (made != nullptr)
                static_cast<FUnknown*> (made)->release();
            factory->release();
            return result == kResultOk && made != nullptr ? juce::String() : juce::String ("the factory made nothing (" + juce::String (result) + ")");
        }

        juce::String makeComponent() const { return makeAndFree (componentCid, Vst::IComponent_iid); }
        juce::String makeController() const { return makeAndFree (controllerCid, Vst::IEditController_iid); }

        /** Asks for the factory, gives it a host context and releases it. */
        juce::String askForTheFactory() const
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

    private:
        using GetFactory = IPluginFactory*(PLUGIN_API*) ();

        Vst3Module() = default;

        void* handle = nullptr;
        GetFactory getFactory = nullptr;
        TUID componentCid{};
        TUID controllerCid{};
    };

    //==============================================================================
    // The LV2 module reached through its own entry points, with the features JUCE's LV2 client asks
    // for (a map of URIs, a bounded block length, the options; for a user interface the instance,
    // the parent window and the map).
    class Lv2Module
    {
    public:
        static std::unique_ptr<Lv2Module> open (const juce::File& bundle, const juce::String& uri, juce::String& error)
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
            if (module->entry == nullptr || module->uiEntry == nullptr || module->findDescriptors().isNotEmpty())
            {
                error = "no plug-in " + uri + " with a user interface in " + binaries.getFirst().getFullPathName();
                return nullptr;
            }
            return module;
        }

        ~Lv2Module()
        {
            if (handle != nullptr)
                ::dlclose (handle);
        }

        /** Asks the module for its descriptors, as a host's scan does. */
        juce::String findDescriptors()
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
            const auto* foundUi = uiEntry (0);
            if (found == nullptr || foundUi == nullptr)
                return "the module names no plug-in " + juce::String (uri) + " with a user interface";
            descriptor = found;
            uiDescriptor = foundUi;
            return {};
        }

        LV2_Handle instantiate() const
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

        void cleanup (LV2_Handle instance) const { descriptor->cleanup (instance); }

        juce::String makeAndFreeInstance() const
        {
            const auto instance = instantiate();
            if (instance == nullptr)
                return "the module made no instance";
            cleanup (instance);
            return {};
        }

        /** Makes a user interface of the instance in the parent window, and frees it. */
        juce::String makeAndFreeUi (LV2_Handle instance, void* parentWindow) const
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
            uiDescriptor->cleanup (ui);
            return {};
        }

    private:
        Lv2Module (const juce::File& bundle, const juce::String& uriToFind)
            : bundlePath ((bundle.getFullPathName() + "/").toStdString())
            , uri (uriToFind.toStdString())
        {
        }

        static LV2_URID map (const char* text)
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

        const std::string bundlePath;
        const std::string uri;
        LV2_URID_Map mapFeature{nullptr, [] (LV2_URID_Map_Handle, const char* text)
                                { return map (text); }};
        void* handle = nullptr;
        LV2_Descriptor_Function entry = nullptr;
        LV2UI_DescriptorFunction uiEntry = nullptr;
        const LV2_Descriptor* descriptor = nullptr;
        const LV2UI_Descriptor* uiDescriptor = nullptr;
    };

    //==============================================================================
    struct Act
    {
        const char* name;
        std::function<juce::String()> run;
    };

    int runBuildRace (juce::AudioPluginFormat& format, const juce::String& identifier, const juce::File& bundle, const juce::String& lv2Uri, int rounds)
    {
        juce::String error;
        auto anchor = load (format, identifier, error, rate);
        if (anchor == nullptr)
            return fail ("could not load the plug-in: " + error);

        std::unique_ptr<juce::AudioProcessorEditor> editor (anchor->createEditorIfNeeded());
        if (editor == nullptr)
            return fail ("the plug-in made no editor");
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        if (!waitFor ([&]
                      { return editor->isShowing() && editor->getPeer() != nullptr; },
                      60000))
            return fail ("the editor's window did not come up");

        std::unique_ptr<Vst3Module> vst3;
        std::unique_ptr<Lv2Module> lv2;
        LV2_Handle uiInstance = nullptr;
        std::function<juce::String()> hostWork;
        std::vector<Act> acts;
        if (lv2Uri.isNotEmpty())
        {
            lv2 = Lv2Module::open (bundle, lv2Uri, error);
            if (lv2 == nullptr)
                return fail (error);
            uiInstance = lv2->instantiate();
            if (uiInstance == nullptr)
                return fail ("the LV2 module made no instance");
            auto* const parent = editor->getPeer()->getNativeHandle();
            auto& module = *lv2;
            hostWork = [&module]
            { return module.makeAndFreeInstance(); };
            acts = {{"an instance made and freed", [&module]
                     { return module.makeAndFreeInstance(); }},
                    {"a user interface made and freed", [&module, uiInstance, parent]
                     { return module.makeAndFreeUi (uiInstance, parent); }},
                    {"the descriptors asked for", [&module]
                     { return module.findDescriptors(); }}};
        }
        else
        {
            vst3 = Vst3Module::open (bundle, error);
            if (vst3 == nullptr)
                return fail (error);
            const auto& module = *vst3;
            hostWork = [&module]
            { return module.makeComponent(); };
            acts = {{"a component made and freed", [&module]
                     { return module.makeComponent(); }},
                    {"a controller made and freed", [&module]
                     { return module.makeController(); }},
                    {"the factory asked for, given a host context and released", [&module]
                     { return module.askForTheFactory(); }}};
        }

        struct Step
        {
            Order order;
            int lagMs;
        };
        std::vector<Step> orders;
        for (const auto lagMs : lagsMs)
            orders.push_back ({Order::hostThreadFirst, lagMs});
        for (const auto lagMs : lagsMs)
            orders.push_back ({Order::uiThreadFirst, lagMs});
        orders.push_back ({Order::together, 0});

        int steps = 0;
        {
            Watchdog watchdog;
            for (int round = 0; round < rounds; ++round)
            {
                for (const auto& act : acts)
                {
                    for (const auto& step : orders)
                    {
                        const auto what = "round " + std::to_string (round + 1) + ", " + act.name + " on the UI thread, " + describe (step.order, step.lagMs);
                        watchdog.step (what);
                        if (const auto failed = raceStep (step.order, step.lagMs, hostWork, act.run); failed.isNotEmpty())
                            return fail (juce::String (what) + ": " + failed);
                        ++steps;
                    }
                }
                std::cout << "round " << round + 1 << ": " << acts.size() * orders.size() << " steps, no hang" << std::endl;
            }
        }

        if (uiInstance != nullptr)
            lv2->cleanup (uiInstance);
        editor->setVisible (false);
        drainMessages();
        editor.reset();
        drainMessages();
        anchor.reset();
        drainMessages();
        std::cout << steps << " steps of the UI thread and a host thread building at once, no hang" << std::endl;
        std::cout << "PASS" << std::endl;
        return 0;
    }
} // namespace

int runBuildRaceMode (const juce::StringArray& args)
{
    int rounds = 2;
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--rounds" && i + 1 < args.size())
            rounds = juce::jmax (1, args[++i].getIntValue());
        else
            positional.add (args[i]);
    }

    if (!namesPlugin (positional))
        return fail ("usage: sonaplex_plugin_host build-race VST3|LV2 <bundle> [<LV2 URI>] [--rounds N]");

    HostedPlugin hosted;
    if (const auto opened = openNamedPlugin (positional, hosted); opened.failed())
        return fail (opened.getErrorMessage());

    const auto isLv2 = positional[0] == "LV2";
    return runBuildRace (*hosted.format, hosted.identifier, moduleBundleOf (positional), isLv2 ? positional[2] : juce::String(), rounds);
}
} // namespace sonaplex::host
