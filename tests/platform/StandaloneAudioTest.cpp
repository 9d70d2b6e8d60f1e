// The stand-alone program's audio devices open on a thread of their own: ALSA reads ~/.asoundrc
// on its way to any device, and a home that stops answering must hold that thread only. Here the
// file is a named pipe, which holds ALSA's read until the test writes to it, as a stalled disk.
#include <MessagePump.h>
#include <ScopedEnvironmentVariable.h>
#include <TestEnvironment.h>
#include <WaitLimit.h>

#include <gtest/gtest.h>
#include <platform/StandaloneAudio.h>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace sonaplex::platform
{
namespace
{
    // Whether a thread of this process bears the name.
    bool hasThreadNamed (const juce::String& name)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
            if (entry.getFile().getChildFile ("comm").loadFileAsString().trim() == name)
                return true;
        return false;
    }

    const juce::String askedState ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Chosen Output\" audioDeviceRate=\"48000.0\"/>");
} // namespace

TEST (StandaloneAudio, AnOpeningHeldByAStalledAudioConfigurationHoldsNeitherTheWindowNorTheClose)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const test::ScopedTempFolder home;
    const auto pipe = home.get().getChildFile (".asoundrc");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const test::ScopedEnvironmentVariable homeVariable ("HOME", home.get().getFullPathName().toRawUTF8());
    const test::ScopedEnvironmentVariable configVariable ("XDG_CONFIG_HOME", home.get().getChildFile (".config").getFullPathName().toRawUTF8());

    juce::AudioProcessorPlayer player;
    StandaloneAudio audio (player, 2, 2);
    audio.open (juce::parseXML (askedState));

    // ALSA waits on the pipe once a reader has it open: a writer can then open it without waiting.
    int writer = -1;
    ASSERT_TRUE (test::pumpUntil ([&]
                                  {
                                      writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                                      return writer >= 0; },
                                  test::waitLimitMs))
        << "ALSA never read the audio configuration in the home";

    // Opened, the pipe holds ALSA's read until the writer closes it.
    EXPECT_FALSE (audio.isIdle());
    const auto kept = audio.createStateXml();
    ASSERT_NE (kept, nullptr);
    EXPECT_TRUE (kept->isEquivalentTo (juce::parseXML (askedState).get(), false)) << kept->toString();

    EXPECT_FALSE (audio.close (100)) << "the close said the devices stopped while ALSA was still held";
    EXPECT_TRUE (hasThreadNamed ("Audio devices"));

    // The disk answers, for good (ALSA reads the file again on later calls): the thread left
    // behind ends by itself.
    const auto answered = home.get().getChildFile ("answered");
    ASSERT_TRUE (answered.create().wasOk());
    ASSERT_TRUE (answered.moveFileTo (pipe));
    ::close (writer);
    EXPECT_TRUE (test::pumpUntil ([]
                                  { return !hasThreadNamed ("Audio devices"); },
                                  test::waitLimitMs))
        << "the devices' thread did not end once ALSA's read was answered";
}

TEST (StandaloneAudio, DevicesThatAnswerAreOpenedOffTheMessageThreadAndClosedWithTheirThread)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioProcessorPlayer player;
    {
        StandaloneAudio audio (player, 2, 2);
        audio.setInputMuted (false);
        EXPECT_FALSE (audio.isInputMuted());
        audio.open (nullptr);
        ASSERT_TRUE (test::pumpUntil ([&]
                                      { return audio.isIdle(); },
                                      test::waitLimitMs));
        // The settings' look at the devices runs on the devices' thread too, and answers here.
        std::optional<StandaloneAudio::Choices> described;
        audio.describe ([&described] (const StandaloneAudio::Choices& choices)
                        { described = choices; });
        ASSERT_TRUE (test::pumpUntil ([&]
                                      { return described.has_value(); },
                                      test::waitLimitMs))
            << "the devices' thread did not describe the devices";
        EXPECT_TRUE (described->types.contains ("ALSA")) << described->types.joinIntoString (", ");
        EXPECT_TRUE (audio.isIdle());

        EXPECT_TRUE (audio.close (test::waitLimitMs));
        EXPECT_FALSE (audio.isIdle()) << "a closed lane is never idle for the settings";
        EXPECT_FALSE (hasThreadNamed ("Audio devices"));
    }
}
} // namespace sonaplex::platform
