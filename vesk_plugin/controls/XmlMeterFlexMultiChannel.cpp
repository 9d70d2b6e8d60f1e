/*
 * Shows the peak of each channel of an audio stream. configure() subscribes to the stream;
 * receiveSnapshot() then matches the number of meters to the block's channels and feeds them. The
 * meters point at one shared read-out, which therefore has to outlive them.
 */
#include "XmlMeterFlexMultiChannel.h"

#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

namespace vesk
{
VESK_REGISTER_XML_COMPONENT (XmlMeterFlexMultiChannel, "flex_meter_multichannel");

XmlMeterFlexMultiChannel::XmlMeterFlexMultiChannel (ObjConfig& configToUse)
    : XmlComponentInterface (configToUse)
{
    addAndMakeVisible (readout);
}

XmlMeterFlexMultiChannel::~XmlMeterFlexMultiChannel()
{
    // Unsubscribing comes first, so that no snapshot is delivered to meters that are already gone.
    if (config.streams != nullptr)
        config.streams->removeListener (*this);

    meters.clear();
}

void XmlMeterFlexMultiChannel::configure()
{
    const auto stream = definition.getProperty ("stream").toString();

    // The manager keeps each subscription once, so asking on every configure adds nothing; a
    // stream the processor only makes later is found by a later configure.
    if (config.streams != nullptr && stream.isNotEmpty())
        config.streams->addListener (stream, *this);

    const auto borderValue = definition.getProperty ("border");
    // An absent "border" means framed. The value reaches a meter only when rebuildMeters() creates
    // it.
    border = borderValue.isVoid() ? true : (bool) borderValue;
}

void XmlMeterFlexMultiChannel::receiveSnapshot (const juce::String&, juce::AudioBuffer<float>* snapshot)
{
    if (snapshot == nullptr)
        return;

    const auto channels = snapshot->getNumChannels();
    const auto samples = snapshot->getNumSamples();

    if (channels != meters.size())
        rebuildMeters (channels);

    for (int i = 0; i < channels; ++i)
    {
        if (samples <= 0)
        {
            meters[i]->setInputLevel (0.0f);
            continue;
        }

        const auto range = juce::FloatVectorOperations::findMinAndMax (snapshot->getReadPointer (i), samples);
        // The larger magnitude of the two extremes counts: samples between -0.8 and 0.5 give 0.8.
        meters[i]->setInputLevel (juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd())));
    }
}

void XmlMeterFlexMultiChannel::rebuildMeters (int count)
{
    meters.clear();

    for (int i = 0; i < count; ++i)
    {
        auto* meter = meters.add (new FlexibleMeter());
        meter->setDrawFrame (border);
        meter->setSharedReadout (&readout);
        addAndMakeVisible (meter);
    }

    // New meters have no bounds yet, and this component's size has not changed, so the layout is
    // run by hand.
    resized();
}

void XmlMeterFlexMultiChannel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    readout.setBounds (0, h - FlexibleMeter::readoutHeight, w, FlexibleMeter::readoutHeight);

    // Nothing to lay out before the first block says how many channels there are.
    const auto n = meters.size();

    if (n == 0)
        return;

    // Integer division leaves spare pixels at the right: 100 wide with 3 channels gives steps of
    // 33, so meters 32 wide at x = 1, 34 and 67, with a pixel between them.
    const auto meterWidth = w / n;

    for (int i = 0; i < n; ++i)
        meters[i]->setBounds (1 + i * meterWidth, 0, meterWidth - 1, h - FlexibleMeter::readoutHeight);
}
} // namespace vesk
