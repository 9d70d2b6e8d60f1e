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
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace sonaplex::platform
{
namespace
{
    // The home's ALSA configuration: one output that plays into a file in the home.
    struct HomeDevice
    {
        // With numChannels, the device has that many each way (ALSA's null has any number).
        explicit HomeDevice (int numChannels = 0)
            : homeVariable ("HOME", home.get().getFullPathName().toRawUTF8())
        {
            output.create();
            juce::String slave ("null");
            if (numChannels > 0)
            {
                slave = "{\n        type route\n        slave { pcm null; channels " + juce::String (numChannels) + " }\n";
                for (int channel = 0; channel < numChannels; ++channel)
                    slave << "        ttable." << channel << "." << channel << " 1\n";
                slave << "    }";
            }
            home.get().getChildFile (".asoundrc").replaceWithText ("pcm.sonaplexhome {\n    type file\n    slave.pcm " + slave + "\n    file \"" + output.getFullPathName() + "\"\n    format raw\n    hint { show on description \"sonaplexhome output\" }\n}\n");
        }

        // The device plays into a device ALSA does not define: every opening of it is refused. (A
        // file it cannot write is no refusal: ALSA opens the device all the same and only its
        // writes fail, which a device started in time may outrun.)
        void refuseEveryOpening()
        {
            ASSERT_TRUE (home.get().getChildFile (".asoundrc").replaceWithText ("pcm.sonaplexhome {\n    type file\n    slave.pcm \"sonaplexnowhere\"\n    file \"" + output.getFullPathName() + "\"\n    format raw\n    hint { show on description \"sonaplexhome output\" }\n}\n"));
        }

        // The file becomes a named pipe: the next setup of the device waits for a reader.
        void stall()
        {
            ASSERT_TRUE (output.deleteFile());
            ASSERT_EQ (::mkfifo (output.getFullPathName().toRawUTF8(), 0600), 0);
        }

        // Reads the pipe from now on, letting the held setup go on and what it plays drain; kept
        // open, so that each later setup of the device is answered too.
        void answer()
        {
            if (drain.joinable())
                return;
            if (::pipe (wake) != 0)
                return;
            drain = std::thread ([this]
                                 {
                                     // Opened for writing too, so that the pipe never reads as ended
                                     // between two setups and a poll waits for data or the wake.
                                     const auto fd = ::open (output.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);
                                     if (fd < 0)
                                         return;
                                     // ALSA's file device aborts the process when a write to its
                                     // file fails: a pipe as large as allowed keeps a drain slowed
                                     // by a busy machine from filling it.
                                     ::fcntl (fd, F_SETPIPE_SZ, 1 << 20);
                                     char buffer[65536];
                                     pollfd watched[] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
                                     while (::poll (watched, 2, -1) >= 0 && (watched[1].revents & POLLIN) == 0)
                                         if ((watched[0].revents & POLLIN) != 0 && ::read (fd, buffer, sizeof (buffer)) < 0 && errno != EAGAIN)
                                             break;
                                     ::close (fd); });
        }

        ~HomeDevice()
        {
            if (drain.joinable())
            {
                [[maybe_unused]] const auto woken = ::write (wake[1], "x", 1);
                drain.join();
            }
            for (const auto end : wake)
                if (end >= 0)
                    ::close (end);
        }

        test::ScopedTempFolder home;
        test::ScopedEnvironmentVariable homeVariable;
        juce::File output = home.get().getChildFile ("played.raw");
        int wake[2] = {-1, -1};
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

    // The toggle of a pair of channels in the panel's listIndex-th channel list shown (outputs
    // first), or null.
    juce::ToggleButton* channelToggle (juce::Component& panel, int listIndex, const juce::String& text)
    {
        for (auto* child : panel.getChildren())
            if (auto* list = dynamic_cast<juce::Viewport*> (child); list != nullptr && list->isVisible() && listIndex-- == 0)
                for (auto* item : list->getViewedComponent()->getChildren())
                    if (auto* toggle = dynamic_cast<juce::ToggleButton*> (item); toggle != nullptr && toggle->getButtonText() == text)
                        return toggle;
        return nullptr;
    }

    // Which pairs of the listIndex-th channel list are ticked, as "1 + 2" for each.
    juce::String tickedPairs (juce::Component& panel, int listIndex)
    {
        juce::StringArray ticked;
        for (const auto* pair : {"channel 1 + 2", "channel 3 + 4"})
            if (auto* toggle = channelToggle (panel, listIndex, pair); toggle != nullptr && toggle->getToggleState())
                ticked.add (juce::String (pair).fromFirstOccurrenceOf ("channel ", false, false));
        return ticked.joinIntoString (", ");
    }

    // Makes a choice while the home holds the device, and answers the device once the choice has
    // returned, or when the wait gives up on it; false when it was the wait (the choice waited).
    bool returnsWhileTheHomeHolds (HomeDevice& device, const std::function<void()>& choose)
    {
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
        choose();
        {
            const std::lock_guard<std::mutex> guard (lock);
            hasReturned = true;
        }
        returned.notify_all();
        release.join();
        return !wasReleasedByTheWait;
    }

    // Whether the devices answer every choice the panel has asked within the wait limit.
    bool settles (const StandaloneAudioSettings& panel)
    {
        return test::pumpUntil ([&]
                                { return !panel.isPending(); },
                                test::waitLimitMs);
    }

    // The devices opened from state and their settings panel, as the program's window shows them.
    struct OpenDevices
    {
        OpenDevices (int numInputChannels, int numOutputChannels, std::unique_ptr<juce::XmlElement> state = nullptr)
            : audio (player, numInputChannels, numOutputChannels)
        {
            audio.open (std::move (state));
            panel.emplace (audio, numInputChannels, numOutputChannels);
        }

        juce::AudioProcessorPlayer player;
        StandaloneAudio audio;
        std::optional<StandaloneAudioSettings> panel;
    };

    // Chooses the home's device in the panel's boxIndex-th combo box and waits for the devices'
    // answer: the box, or null (with the failure added) when it was not offered or not answered.
    juce::ComboBox* chooseTheHomeDevice (StandaloneAudioSettings& panel, int boxIndex)
    {
        auto* box = comboBox (panel, boxIndex);
        if (box == nullptr)
        {
            ADD_FAILURE() << "the panel shows no combo box " << boxIndex;
            return nullptr;
        }
        const auto home = indexOfItem (*box, "sonaplexhome");
        if (home < 0)
        {
            ADD_FAILURE() << "ALSA does not offer the home's device";
            return nullptr;
        }
        box->setSelectedItemIndex (home, juce::sendNotificationSync);
        if (!settles (panel))
        {
            ADD_FAILURE() << "the devices did not answer the choice of the home's device";
            return nullptr;
        }
        return box;
    }

    // Makes a choice through control while the home holds the device: the choice returns at once
    // and shows pending, with control held and the window answering, until the home answers and
    // the devices' answer has come.
    void showsPendingUntilTheHomeAnswers (HomeDevice& device, StandaloneAudioSettings& panel, const juce::Component& control, const std::function<void()>& choose)
    {
        ASSERT_TRUE (returnsWhileTheHomeHolds (device, choose)) << "the choice waited for the device the home holds";
        EXPECT_TRUE (panel.isPending());
        EXPECT_TRUE (panel.getStatusText().contains ("waiting for the audio devices")) << panel.getStatusText();
        EXPECT_FALSE (control.isEnabled()) << "a second choice could be made while the first is pending";
        EXPECT_TRUE (test::messageLoopRunsOn (test::waitLimitMs));
        EXPECT_TRUE (panel.isPending()) << "the devices answered while the home held them";

        device.answer();
        ASSERT_TRUE (settles (panel));
    }
} // namespace

TEST (StandaloneAudioSettings, AChoiceTheDevicesHoldShowsPendingWhileTheWindowAnswersAndThenWhatTheyTook)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    HomeDevice device;
    OpenDevices devices (0, 2);
    auto& panel = *devices.panel;
    ASSERT_TRUE (settles (panel));

    auto* bufferSize = comboBox (panel, 3);
    auto* output = chooseTheHomeDevice (panel, 1);
    ASSERT_NE (output, nullptr);
    ASSERT_NE (bufferSize, nullptr);
    ASSERT_TRUE (panel.getStatusText().contains ("sonaplexhome")) << panel.getStatusText();
    ASSERT_GT (bufferSize->getNumItems(), 1);

    // The home stops answering; a buffer size other than the one taken is chosen. Once the home
    // answers, the panel shows the size the devices took.
    const auto other = bufferSize->getSelectedItemIndex() == 0 ? 1 : 0;
    const auto chosenText = bufferSize->getItemText (other).upToFirstOccurrenceOf (" ", false, false);
    ASSERT_NO_FATAL_FAILURE (showsPendingUntilTheHomeAnswers (device, panel, *bufferSize, [&]
                                                              { bufferSize->setSelectedItemIndex (other, juce::sendNotificationSync); }));
    EXPECT_TRUE (bufferSize->isEnabled());
    EXPECT_TRUE (panel.getStatusText().contains (chosenText + " samples")) << panel.getStatusText().toStdString() << " chosen " << chosenText;
    const auto state = devices.audio.createStateXml();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("audioOutputDeviceName"), output->getText());
    EXPECT_EQ (state->getStringAttribute ("audioDeviceBufferSize"), chosenText);
    EXPECT_TRUE (devices.audio.close (test::waitLimitMs));
}

TEST (StandaloneAudioSettings, AChoiceTheDevicesCannotTakeIsToldOnceInThePanel)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    HomeDevice device;
    device.refuseEveryOpening();
    OpenDevices devices (0, 2);
    auto& panel = *devices.panel;
    ASSERT_TRUE (settles (panel));

    auto* output = chooseTheHomeDevice (panel, 1);
    ASSERT_NE (output, nullptr);
    EXPECT_TRUE (panel.getStatusText().startsWith ("The audio device could not be opened as chosen")) << panel.getStatusText();
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0) << "the failure was told in a window as well";
    EXPECT_TRUE (output->isEnabled());
    EXPECT_TRUE (devices.audio.close (test::waitLimitMs));
}
// The channels each device plays through are chosen in stereo pairs, no more pairs than the
// program plays, on the devices' thread: pending while the home holds the device, then what it
// took, saved in the devices' state and taken again from it.
TEST (StandaloneAudioSettings, AChannelChoiceShowsPendingThenWhatTheDeviceTookAndIsRestoredFromTheState)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    HomeDevice device (4);
    std::unique_ptr<juce::XmlElement> state;
    {
        OpenDevices devices (0, 2);
        auto& panel = *devices.panel;
        ASSERT_TRUE (settles (panel));
        ASSERT_NE (chooseTheHomeDevice (panel, 1), nullptr);
        ASSERT_EQ (tickedPairs (panel, 0), "1 + 2") << panel.getStatusText();
        auto* secondPair = channelToggle (panel, 0, "channel 3 + 4");
        ASSERT_NE (secondPair, nullptr);

        ASSERT_NO_FATAL_FAILURE (showsPendingUntilTheHomeAnswers (device, panel, *secondPair, [&]
                                                                  { secondPair->setToggleState (true, juce::sendNotificationSync); }));
        // Two channels played: the pair chosen replaces the one before.
        EXPECT_EQ (tickedPairs (panel, 0), "3 + 4") << panel.getStatusText();
        EXPECT_TRUE (panel.getStatusText().startsWith ("Playing through")) << panel.getStatusText();
        state = devices.audio.createStateXml();
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getStringAttribute ("audioDeviceOutChans"), "1100");
        EXPECT_TRUE (devices.audio.close (test::waitLimitMs));
    }

    OpenDevices devices (0, 2, std::move (state));
    auto& panel = *devices.panel;
    ASSERT_TRUE (settles (panel));
    EXPECT_EQ (tickedPairs (panel, 0), "3 + 4") << panel.getStatusText();
    EXPECT_TRUE (devices.audio.close (test::waitLimitMs));
}

// Each direction's channels are its own: a choice of one leaves the other's as they were.
TEST (StandaloneAudioSettings, InputAndOutputChannelsAreChosenEachOnItsOwn)
{
    struct Case
    {
        const char* name;
        int list;
        const char* attribute;
        const char* otherAttribute;
    };
    for (const auto& c : {Case{"outputs", 0, "audioDeviceOutChans", "audioDeviceInChans"},
                          Case{"inputs", 1, "audioDeviceInChans", "audioDeviceOutChans"}})
    {
        SCOPED_TRACE (c.name);
        const juce::ScopedJuceInitialiser_GUI juce;
        HomeDevice device (4);
        OpenDevices devices (2, 2);
        auto& panel = *devices.panel;
        ASSERT_TRUE (settles (panel));
        for (const auto box : {1, 2})
            ASSERT_NE (chooseTheHomeDevice (panel, box), nullptr);
        ASSERT_EQ (tickedPairs (panel, c.list), "1 + 2") << panel.getStatusText();
        ASSERT_EQ (tickedPairs (panel, 1 - c.list), "1 + 2") << panel.getStatusText();

        // The only pair ticked stays (a device that plays none is chosen as none), then the second
        // pair replaces the first.
        for (const auto& [pair, ticked, bits] : {std::tuple<juce::String, juce::String, juce::String>{"channel 1 + 2", "1 + 2", ""},
                                                 std::tuple<juce::String, juce::String, juce::String>{"channel 3 + 4", "3 + 4", "1100"}})
        {
            auto* toggle = channelToggle (panel, c.list, pair);
            ASSERT_NE (toggle, nullptr) << pair;
            toggle->setToggleState (!toggle->getToggleState(), juce::sendNotificationSync);
            ASSERT_TRUE (settles (panel));
            EXPECT_EQ (tickedPairs (panel, c.list), ticked) << panel.getStatusText();
            EXPECT_EQ (tickedPairs (panel, 1 - c.list), "1 + 2") << panel.getStatusText();
            // No state until a choice has changed the devices (the first device is ALSA's default).
            const auto state = devices.audio.createStateXml();
            EXPECT_EQ (state != nullptr ? state->getStringAttribute (c.attribute) : juce::String(), bits) << pair;
            EXPECT_FALSE (state != nullptr && state->hasAttribute (c.otherAttribute));
        }
        EXPECT_TRUE (devices.audio.close (test::waitLimitMs));
    }
}

} // namespace sonaplex::platform
