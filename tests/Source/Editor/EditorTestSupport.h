#pragma once

#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_core/utils/SystemErrorBuffer.h>
#include <vesk_plugin/common/TolvaneInstance.h>
#include <vesk_plugin/presets/DataFolders.h>

#include <HeldSettingsDisk.h>
#include <MessagePump.h>

#include <gtest/gtest.h>

#include <vector>

namespace editor_test
{
/** Records every message sent to one address of a router, in order. */
class MessageRecorder
{
public:
    MessageRecorder (vesk::MessageRouter& router, const juce::String& address)
        : handler (router)
    {
        handler.addHandler (address, [this] (const vesk::Msg& m)
                            { values.push_back (m.value); });
    }

    MessageRecorder (vesk::MessageRouter& router, int id)
        : handler (router)
    {
        handler.addHandler (id, [this] (const vesk::Msg& m)
                            { values.push_back (m.value); });
    }

    /** The values as text, joined by ",". */
    juce::String joined() const
    {
        juce::StringArray texts;

        for (const auto& v : values)
            texts.add (v.toString());

        return texts.joinIntoString (",");
    }

    /** The values as text, sorted, joined by ",": for reports whose order is not the point. */
    juce::String sortedJoined() const
    {
        juce::StringArray texts;

        for (const auto& v : values)
            texts.add (v.toString());

        texts.sort (false);
        return texts.joinIntoString (",");
    }

    std::vector<juce::var> values;

private:
    vesk::AutoMessageHandler<vesk::MessageRouter> handler;
};

/** The user's "settings.dat" for this test process. */
inline juce::File settingsFile()
{
    return vesk::getUserDataFolder().getChildFile ("settings.dat");
}

/** Deletes "settings.dat" once the processors deleted so far are gone and every settings task
    queued meanwhile has answered: an instance is destroyed on the message thread after its
    processor, and hands its last save over then; landing after the deletion, it would give the
    next test the keys of the one before. Call it with no processor alive. */
inline void removeSettingsFile()
{
    EXPECT_TRUE (sonaplex::test::pumpUntil ([]
                                            { return vesk::TolvaneInstance::getNumAlive() == 0; },
                                            sonaplex::test::waitLimitMs));
    EXPECT_TRUE (vesk::test::waitForSettingsAnswers (sonaplex::test::waitLimitMs));
    settingsFile().deleteFile();
}

/** A named setting as "settings.dat" holds it on disk; void when the file or the key is missing. */
inline juce::var readSettingOnDisk (const juce::String& key)
{
    const auto xml = juce::parseXML (settingsFile());
    return xml != nullptr && xml->hasAttribute (key) ? juce::var (xml->getStringAttribute (key)) : juce::var();
}

/** Runs the message loop until a processor's settings have the disk's answer, as an editor a host
    opens later finds them: only then does an editor ask the first opening's questions. */
template <typename Processor>
void waitForSettings (Processor& processor)
{
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&processor]
                                            { return processor.getStore().getGlobalConfig().isKnown(); },
                                            sonaplex::test::waitLimitMs));
}

/** Answers the first opening's questions in a processor's settings (consent given, tour seen),
    so nothing covers its editor, once the settings have the disk's answer. */
template <typename Processor>
void answerOpeningQuestions (Processor& processor)
{
    waitForSettings (processor);
    processor.getStore().getGlobalConfig().setValue ("send_crash_reports", true);
    processor.getStore().getGlobalConfig().setValue ("RunTourOnOpen", 2);
}

/** The first control of a type the editor built from the definition; null when none is. */
template <typename Control, typename Editor>
Control* findControl (Editor& editor)
{
    for (const auto& control : editor.getBuilder().getControls())
        if (auto* typed = dynamic_cast<Control*> (control.get()))
            return typed;

    return nullptr;
}

/** Each test starts without settings and without waiting system errors. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        removeSettingsFile();
        vesk::SystemErrorBuffer::getInstance()->clearRecords();
    }

    void TearDown() override
    {
        vesk::SystemErrorBuffer::getInstance()->clearRecords();
        removeSettingsFile();
    }
};
} // namespace editor_test
