// Feeds arbitrary bytes to the preset loader as a preset file in the user library: reading,
// text checks, XML parsing, the type checks and object decoding, then the swap of "/current".
// A load either fails and leaves the live state as it was, or installs a "current" tree.
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_plugin/presets/ConfigurationTargetList.h>
#include <vesk_plugin/presets/PluginPresetConfigurationTarget.h>
#include <vesk_plugin/store/Store.h>

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
class EmptyDefinition : public vesk::StoreDefinitionInitalizer
{
public:
    void initialise (vesk::Store&) override {}
};

struct Instance
{
    Instance()
        : fifo (16384)
        , store (std::make_unique<EmptyDefinition>(), fifo, home.getChildFile ("settings.dat"))
        , target (router, &store, &targets)
        , presetFile (target.getSuperRoot()->getFirstRoot()->getChild ("fuzz.preset"))
    {
    }

    static juce::File makeHome()
    {
        // Never the real home: every data folder goes below a fresh temporary folder.
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("preset-fuzz-home", {});
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", folder.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        return folder;
    }

    juce::File home = makeHome();
    vesk::MessageRouter router;
    vesk::ConfigurationTargetList targets;
    vesk::JobFifo fifo;
    vesk::Store store;
    vesk::PluginPresetConfigurationTarget target;
    vesk::LibraryFile::Ptr presetFile;
};

Instance& getInstance()
{
    static auto* messageManager = juce::MessageManager::getInstance();
    juce::ignoreUnused (messageManager);
    static Instance instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& instance = getInstance();
    const auto file = juce::File (instance.presetFile->getLocation());
    file.deleteFile();
    file.create();
    file.appendData (data, size);

    const auto before = instance.store.getCurrent().toXmlString();
    const auto result = instance.target.loadPreset (instance.presetFile);

    if (result.failed())
    {
        if (instance.store.getCurrent().toXmlString() != before)
            std::abort();
    }
    else if (instance.store.getCurrent().getType().toString() != "current")
    {
        std::abort();
    }

    // Drop the audio-thread jobs the swap queued, so the FIFO never fills.
    instance.fifo.runPending();
    return 0;
}
