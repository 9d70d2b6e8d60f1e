#pragma once

#include <vesk_core/messaging/AudioStreamListenerManager.h>
#include <vesk_plugin/toolkit/FlexibleMeter.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

namespace vesk
{
/** Type "flex_meter_multichannel": one meter per channel of a named audio stream of the
    processor, side by side over one shared read-out. Meters are made on the first block and
    again whenever the channel count changes; a block without samples counts as silence. */
class XmlMeterFlexMultiChannel : public XmlComponentInterface,
                                 public AudioStreamListenerManager::StreamListener,
                                 public juce::Component
{
public:
    explicit XmlMeterFlexMultiChannel (ObjConfig& config);
    ~XmlMeterFlexMultiChannel() override;

    juce::Component* getComponent() override { return this; }
    /** Subscribes to the stream named by "stream" (the manager keeps one subscription); "border" frames meters made later. */
    void configure() override;

    /** Message thread: sets each meter's input to the channel's peak magnitude. */
    void receiveSnapshot (const juce::String& streamName, juce::AudioBuffer<float>* snapshot) override;

    /** Replaces the meters by count new ones. */
    void rebuildMeters (int count);

    int getNumMeters() const noexcept { return meters.size(); }
    FlexibleMeter* getMeter (int index) const noexcept { return meters[index]; }
    MeterPeakValue& getReadout() noexcept { return readout; }

    void resized() override;

private:
    bool border = true;
    MeterPeakValue readout;
    juce::OwnedArray<FlexibleMeter> meters;

    JUCE_DECLARE_NON_COPYABLE (XmlMeterFlexMultiChannel)
};
} // namespace vesk
