// The stand-alone program's audio settings change the devices on the devices' own thread. Here
// ALSA plays through a device of the home's ~/.asoundrc that writes what it plays to a file in the
// home, which ALSA opens each time the device is set up: a named pipe there holds that open until
// the test reads it, as a home whose disk stopped answering. A choice made meanwhile must leave
// the window answering and show as pending; the devices' answer then shows what they took.
#include <MessagePump.h>
#include <ScopedEnvironmentVariable.h>
#include <TestEnvironment.h>
#include <WaitLimit.h>

#include <gtest/gtest.h>
#include <platform/StandaloneAudio.h>
#include <platform/StandaloneAudioSettings.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sonaplex::platform
{
namespace
{
    // The home's ALSA configuration: one output that plays into a file in the home.
    struct HomeDevice
    {
        HomeDevice()
            : homeVariable ("HOME", home.get().getFullPathName().toRawUTF8())
        {
            output.create();
            home.get().getChildFile (".asoundrc").replaceWithText ("pcm.sonaplexhome {\n    type file\n    slave.pcm null\n    file \"" + output.getFullPathName() + "\"\n    format raw\n    hint { show on description \"sonaplexhome output\" }\n}\n");
        }

        // The file becomes a named pipe: the next setup of the device waits for a reader.
        void stall()
        {
            ASSERT_TRUE (output.deleteFile());
            ASSERT_EQ (::mkfifo (output.getFullPathName().toRawUTF8(), 0600), 0);
        }

        // Reads the pipe from now on, letting the held setup go on and what it plays drain.
        void answer()
        {
            drain = std::thread ([this]
                                 {
                                     const auto fd = ::open (output.getFullPathName().toRawUTF8(), O_RDONLY);
                                     if (fd < 0)
                                         return;
                                     char buffer[65536];
                                     while (::read (fd, buffer, sizeof (buffer)) > 0)
                                     {
                                     }
                                     ::close (fd); });
        }

        ~HomeDevice()
        {
            // The pipe's writer has closed once the devices have; a drain never started needs none.
            if (drain.joinable())
                drain.join();
        }

        test::ScopedTempFolder home;
        test::ScopedEnvironmentVariable homeVariable;
        juce::File output = home.get().getChildFile ("played.raw");
        std::thread drain;
    };

    int indexOfItem (const juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i).contains (text))
                return i;
        return -1;
    }

    // The panel's combo boxes in the order it lays them out: type, output, rate, buffer size.
    juce::ComboBox* comboBox (juce::Component& panel, int index)
    {
        for (auto* child : panel.getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && box->isVisible() && index-- == 0)
                return box;
        return nullptr;
    }
} // namespace

TEST (StandaloneAudioSettings, AChoiceTheDevicesHoldShowsPendingWhileTheWindowAnswersAndThenWhatTheyTook)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    HomeDevice device;
    juce::AudioProcessorPlayer player;
    StandaloneAudio audio (player, 0, 2);
    audio.open (nullptr);
    StandaloneAudioSettings panel (audio, 0, 2);
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return !panel.isPending(); },
                                  test::waitLimitMs));

    auto* output = comboBox (panel, 1);
    auto* bufferSize = comboBox (panel, 3);
    ASSERT_NE (output, nullptr);
    ASSERT_NE (bufferSize, nullptr);
    const auto homeOutput = indexOfItem (*output, "sonaplexhome");
    ASSERT_GE (homeOutput, 0) << "ALSA does not offer the home's output";
    output->setSelectedItemIndex (homeOutput, juce::sendNotificationSync);
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return !panel.isPending(); },
                                  test::waitLimitMs));
    ASSERT_TRUE (panel.getStatusText().contains ("sonaplexhome")) << panel.getStatusText();
    ASSERT_GT (bufferSize->getNumItems(), 1);

    // The home stops answering; a buffer size other than the one taken is chosen. The device is
    // answered only once the choice has returned (or when the wait gives up on it): a choice that
    // waited for the device returns only then.
    device.stall();
    std::mutex lock;
    std::condition_variable returned;
    bool hasReturned = false;
    std::atomic<bool> wasReleasedByTheWait{false};
    std::thread release ([&]
                         {
                             std::unique_lock<std::mutex> guard (lock);
                             if (!returned.wait_for (guard, std::chrono::milliseconds (test::waitLimitMs), [&] { return hasReturned; }))
                                 wasReleasedByTheWait = true;
                             guard.unlock();
                             if (wasReleasedByTheWait)
                                 device.answer(); });
    const auto other = bufferSize->getSelectedItemIndex() == 0 ? 1 : 0;
    const auto chosenText = bufferSize->getItemText (other).upToFirstOccurrenceOf (" ", false, false);
    bufferSize->setSelectedItemIndex (other, juce::sendNotificationSync);
    {
        const std::lock_guard<std::mutex> guard (lock);
        hasReturned = true;
    }
    returned.notify_all();
    release.join();
    ASSERT_FALSE (wasReleasedByTheWait) << "the choice waited for the device the home holds";

    EXPECT_TRUE (panel.isPending());
    EXPECT_TRUE (panel.getStatusText().contains ("waiting for the audio devices")) << panel.getStatusText();
    EXPECT_FALSE (bufferSize->isEnabled()) << "a second choice could be made while the first is pending";
    EXPECT_TRUE (test::messageLoopRunsOn (test::waitLimitMs));
    EXPECT_TRUE (panel.isPending()) << "the devices answered while the home held them";

    // The home answers: the panel shows the size the devices took.
    device.answer();
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return !panel.isPending(); },
                                  test::waitLimitMs));
    EXPECT_TRUE (bufferSize->isEnabled());
    EXPECT_TRUE (panel.getStatusText().contains (chosenText + " samples")) << panel.getStatusText().toStdString() << " chosen " << chosenText;
    const auto state = audio.createStateXml();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("audioOutputDeviceName"), output->getText());
    EXPECT_EQ (state->getStringAttribute ("audioDeviceBufferSize"), chosenText);
    EXPECT_TRUE (audio.close (test::waitLimitMs));
}

TEST (StandaloneAudioSettings, AChoiceTheDevicesCannotTakeIsToldOnceInThePanel)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    HomeDevice device;
    // A folder where the device writes: ALSA cannot set it up.
    ASSERT_TRUE (device.output.deleteFile());
    ASSERT_TRUE (device.output.createDirectory().wasOk());
    juce::AudioProcessorPlayer player;
    StandaloneAudio audio (player, 0, 2);
    audio.open (nullptr);
    StandaloneAudioSettings panel (audio, 0, 2);
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return !panel.isPending(); },
                                  test::waitLimitMs));

    auto* output = comboBox (panel, 1);
    ASSERT_NE (output, nullptr);
    const auto homeOutput = indexOfItem (*output, "sonaplexhome");
    ASSERT_GE (homeOutput, 0) << "ALSA does not offer the home's output";
    output->setSelectedItemIndex (homeOutput, juce::sendNotificationSync);
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return !panel.isPending(); },
                                  test::waitLimitMs));
    EXPECT_TRUE (panel.getStatusText().startsWith ("The audio device could not be opened as chosen")) << panel.getStatusText();
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0) << "the failure was told in a window as well";
    EXPECT_TRUE (output->isEnabled());
    EXPECT_TRUE (audio.close (test::waitLimitMs));
}
} // namespace sonaplex::platform
