#pragma once

#include <vesk_core/messaging/CriticalThreadMessageHandler.h>
#include <vesk_plugin/common/TolvaneSubProcessor.h>

/** The plug-in's audio engine. Until the voices are in place the audio passes through
    unchanged; the command registrations and the message ids are already those of the engine. */
class SonaplexProSubProcessor final : public vesk::TolvaneSubProcessor,
                                      public vesk::CriticalThreadMessageHandler
{
public:
    /** The editor commands this engine receives on the audio thread. */
    static constexpr int commandIds[] = {8006, 8016, 8017, 8018, 8019, 8020, 8021};

    /** Registers for the commands and fetches the ids of the addresses it posts to. Message thread. */
    explicit SonaplexProSubProcessor (const vesk::TolvaneProcessorInit& init);

    ~SonaplexProSubProcessor() override;

    /** Audio thread, noexcept: one block. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept override;
    /** Sets the latency and prepares the engine. */
    void prepareToPlay (double sampleRate, int maximumBlockSize, bool nonRealtime) override;
    /** Nothing to do with the text. */
    void stateRestored (const juce::String& text) override;
    /** Audio thread, noexcept: a command from the editor. */
    void handleCriticalThreadMessage (const vesk::Msg& message) noexcept override;

    /** The id of "processorInputKey". */
    int getInputKeyId() const noexcept { return inputKeyId; }
    /** The id of "processorBufferKey". */
    int getBufferKeyId() const noexcept { return bufferKeyId; }
    /** The id of "prepareToPlayData". */
    int getPrepareToPlayDataId() const noexcept { return prepareToPlayDataId; }

private:
    int inputKeyId = -1;
    int bufferKeyId = -1;
    int prepareToPlayDataId = -1;

    JUCE_DECLARE_NON_COPYABLE (SonaplexProSubProcessor)
};
