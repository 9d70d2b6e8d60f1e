// The device types the stand-alone program's Audio/MIDI settings offer are those of the JUCE
// library the plug-in is built on.
#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

TEST (StandaloneAudioDevices, JackIsOfferedBesideAlsa)
{
    juce::AudioDeviceManager manager;
    juce::StringArray names;
    for (const auto* type : manager.getAvailableDeviceTypes())
        names.add (type->getTypeName());

    EXPECT_TRUE (names.contains ("ALSA")) << names.joinIntoString (", ").toStdString();
    EXPECT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ").toStdString();
}
