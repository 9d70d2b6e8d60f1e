#pragma once

#include <Source/PluginProcessor.h>
#include <vesk_core/messaging/AudioStreamListenerManager.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_core/utils/SystemErrorBuffer.h>
#include <vesk_plugin/presets/ConfigurationTarget.h>
#include <vesk_plugin/presets/ConfigurationTargetList.h>
#include <vesk_plugin/presets/DataFolders.h>
#include <vesk_plugin/toolkit/ObjConfig.h>
#include <vesk_plugin/toolkit/XmlComponentFactory.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <EditorTestServices.h>
#include <MessagePump.h>
#include <TestEnvironment.h>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <sys/stat.h>

namespace juce
{
// Failures show the texts, not bytes.
inline void PrintTo (const StringArray& items, std::ostream* os)
{
    *os << "[" << items.joinIntoString (" | ") << "]";
}
} // namespace juce

namespace sonaplex::test::dialogs
{
/** A plain editor of the plug-in's size over the processor; the drag-and-drop container that
    drags inside it need, and the parent the windows and dialogs look for. */
class TestEditor : public juce::AudioProcessorEditor,
                   public juce::DragAndDropContainer
{
public:
    explicit TestEditor (juce::AudioProcessor& p)
        : juce::AudioProcessorEditor (p)
    {
        setSize (720, 625);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

using sonaplex::test::EditorServices;
using sonaplex::test::paintToImage;

/** Whether two colours differ by at most the tolerance in every channel. */
inline bool isNear (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** The colour c drawn over an opaque ground. */
inline juce::Colour over (juce::Colour ground, juce::Colour c)
{
    return ground.overlaidWith (c);
}

/** The folder's entries below it as `find` prints them: "<relative path> <type letter>", sorted. */
inline juce::StringArray findTree (const juce::File& folder)
{
    juce::ChildProcess find;
    juce::StringArray lines;

    if (!folder.isDirectory())
        return {};

    if (!find.start (juce::StringArray{"find", folder.getFullPathName(), "-mindepth", "1", "-printf", "%P %y\\n"}, juce::ChildProcess::wantStdOut))
        return {"find could not start"};

    lines.addLines (find.readAllProcessOutput());
    find.waitForProcessToFinish (5000);
    lines.removeEmptyStrings();
    lines.sortNatural();
    return lines;
}

/** The text of the oldest error record waiting for display, or empty; the queue is emptied. */
inline juce::String takeReportedError()
{
    auto* buffer = vesk::SystemErrorBuffer::getInstance();
    const auto record = buffer->getFirstRecord();
    buffer->clearRecords();
    return record.isEmpty() ? juce::String() : record.message;
}

/** The plug-in's real processor with its definition, a 720 x 625 editor, the user and factory
    preset roots emptied around each test, and a record of the messages the windows send as
    "address: value". */
class DialogsFixture : public testing::Test
{
protected:
    DialogsFixture()
    {
        clearFolders();
        userPresets.createDirectory();
        takeReportedError();

        for (const auto* address : {"toggleOsc", "notify/error"})
            recorder.addHandler (juce::String (address), [this, address] (const vesk::Msg& m)
                                 { messages.add (juce::String (address) + ": " + m.value.toString()); });
    }

    ~DialogsFixture() override
    {
        controls.clear();
        editor.reset();
        clearFolders();
        takeReportedError();
    }

    void clearFolders()
    {
        for (const auto& f : {userPresets, factoryPresets, userPresets.getParentDirectory(), factoryPresets.getParentDirectory()})
        {
            ::chmod (f.getFullPathName().toRawUTF8(), 0755);
            f.deleteRecursively();
        }
    }

    /** Writes a preset file below the root with a parameter value of its own. */
    juce::File writePreset (const juce::File& root, const juce::String& relativePath, double masterVolume = 0.25)
    {
        auto* target = getTarget();
        target->getStore()->getParameterValue (1).setValue (masterVolume);
        const auto file = root.getChildFile (relativePath + ".preset");
        file.getParentDirectory().createDirectory();
        juce::ValueTree tree;
        target->getDataFromPlugin (tree);
        file.replaceWithText (target->createPresetText (tree));
        return file;
    }

    /** The plug-in's preset target. */
    vesk::ConfigurationTarget* getTarget() { return processor.getTargets().findByInstanceTag ("plugin_presets"); }

    /** The definition object of that name. */
    juce::ValueTree findObject (const juce::String& name)
    {
        std::function<juce::ValueTree (const juce::ValueTree&)> find = [&] (const juce::ValueTree& node) -> juce::ValueTree
        {
            for (const auto& child : node)
            {
                if (child.getProperty ("name").toString() == name && child.hasProperty ("type"))
                    return child;

                if (auto found = find (child); found.isValid())
                    return found;
            }

            return {};
        };

        return find (processor.getStore().getDefinition());
    }

    /** Builds the control of the definition object as the editor's builder does, attached to the
        editor; the fixture keeps it. */
    template <typename Control>
    Control& makeControl (const juce::String& objectName)
    {
        auto config = services.config;
        config.node = findObject (objectName);
        config.path = objectName;
        auto* created = vesk::createXmlComponent (config.node.getProperty ("type").toString(), config);
        auto* control = dynamic_cast<Control*> (created);
        EXPECT_NE (control, nullptr) << objectName;
        controls.emplace_back (created);
        created->attachTo (editor.get());
        return *control;
    }

    /** Sends a message with the address to the processor's router. */
    void send (const juce::String& address, const juce::var& value)
    {
        auto& router = processor.getRouter();
        router.sendMessage ({router.getMessageId (address), value});
    }

    /** Sends a numeric message to the processor's router. */
    void send (int id, const juce::var& value)
    {
        processor.getRouter().sendMessage ({id, value});
    }

    const juce::File userPresets = vesk::getUserDataFolder().getChildFile ("Library/Presets/main");
    const juce::File factoryPresets = vesk::getSharedDataFolder().getChildFile ("Library/Presets/main");
    Vesk_templateAudioProcessor processor;
    EditorServices services{processor};
    std::unique_ptr<TestEditor> editor = std::make_unique<TestEditor> (processor);
    std::vector<std::unique_ptr<vesk::XmlComponentInterface>> controls;
    vesk::AutoMessageHandler<vesk::MessageRouter> recorder{processor.getRouter()};
    juce::StringArray messages;
};
} // namespace sonaplex::test::dialogs
