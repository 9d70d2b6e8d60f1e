// Feeds arbitrary bytes to the settings reader as "settings.dat": the strict read, the XML
// parse, object decoding and the swap into "config". A load either fails and leaves "config"
// as it was, or installs a "config" tree; what loaded must save, and what was saved must load.
#include <vesk_core/serialisation/GarbageCollector.h>
#include <vesk_core/utils/SystemErrorBuffer.h>
#include <vesk_plugin/store/GlobalConfig.h>

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
struct Instance
{
    static juce::File makeHome()
    {
        // Never the real home: the settings file lives in a fresh temporary folder.
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("settings-fuzz-home", {});
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", folder.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        return folder;
    }

    juce::File home = makeHome();
    juce::File settings = home.getChildFile ("settings.dat");
    juce::ValueTree root{"store"};
    vesk::GlobalConfig config{vesk::ValueTreePath (root, "/config"), settings};
    int round = 0;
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
    instance.settings.deleteFile();
    instance.settings.create();
    instance.settings.appendData (data, size);

    const auto before = instance.config.getNode().toXmlString();

    if (!instance.config.load())
    {
        if (instance.config.getNode().toXmlString() != before)
            std::abort();
    }
    else
    {
        if (!instance.config.getNode().hasType ("config"))
            std::abort();

        // Whatever was accepted is written back, and what we write we read.
        instance.config.setValue ("fuzz_round", ++instance.round);

        if (!instance.config.save() || !instance.config.load())
            std::abort();

        if ((int) instance.config.getProperty ("fuzz_round") != instance.round)
            std::abort();
    }

    // Objects made by decoding are freed here, as the message thread's sweep would.
    vesk::GarbageCollector::getInstance().sweep();

    auto* errors = vesk::SystemErrorBuffer::getInstance();
    while (errors->getNumRecords() > 0)
        errors->removeRecord (errors->getFirstRecord());

    return 0;
}
