/*
 * Fills the panel's controls from one answer of the devices' thread and turns each user choice
 * into a request for the next. A choice in a box, a channel pair or a MIDI toggle builds a Change
 * holding just that one part and passes it to ask(), which counts it as pending and disables the
 * controls. The answer comes back through makeAnswer() to show(), which keeps it in shown,
 * rebuilds the lists from it and lays the panel out again. Later choices are read against shown,
 * so the boxes and shown must always come from the same answer.
 */
#include "StandaloneAudioSettings.h"

namespace sonaplex::platform
{
namespace
{
    constexpr int rowHeight = 24;
    constexpr int rowGap = 6;
    constexpr int labelWidth = 150;
    constexpr int margin = 12;
    constexpr int statusHeight = 48;
    // A device's channel list scrolls past these many rows (a virtual device may name 256).
    constexpr int maxChannelRowsShown = 4;
    // Toggles to a row, each standing for two channels, so a full row covers four channels.
    constexpr int channelColumns = 2;
    // The highest number of channels flipPair() reads or sets. It must stay even, since the
    // channels are walked two at a time.
    constexpr int maxChannels = 256;
    // The id of a device box's "none".
    constexpr int noneId = -1;

    const juce::String noneText ("<< none >>");

    // The output names the device when there is one; the input's name is used only when no output
    // is open.
    juce::String describeApplied (const StandaloneAudio::Choices& choices)
    {
        if (choices.output.isEmpty() && choices.input.isEmpty())
            return "No audio device is open.";
        const auto device = choices.output.isNotEmpty() ? choices.output : choices.input;
        return "Playing through " + device.quoted() + " at " + juce::String (juce::roundToInt (choices.sampleRate)) + " Hz, "
               + juce::String (choices.bufferSizeSamples) + " samples a block.";
    }

    // Refills box without notifying, so filling it asks for no change. A current name missing from
    // names gives indexOf -1, thus id 0, and the box shows no selection rather than a wrong one.
    void fillDevices (juce::ComboBox& box, const juce::StringArray& names, const juce::String& current)
    {
        box.clear (juce::dontSendNotification);
        for (int i = 0; i < names.size(); ++i)
            box.addItem (names[i], i + 1);
        box.addItem (noneText, noneId);
        box.setSelectedId (current.isEmpty() ? noneId : names.indexOf (current) + 1, juce::dontSendNotification);
    }

    // "Output 1" and "Output 2" make "Output 1 + 2": the second loses the words both begin with.
    juce::String nameForPair (const juce::String& first, const juce::String& second)
    {
        int common = 0;
        // The common part is cut only after a whitespace both names share, never inside a word or
        // number: "Output 11" and "Output 12" share "Output 1", but common stays 7, just past the
        // space, giving "Output 11 + 12" and not "Output 11 + 2".
        for (int i = 0; i < juce::jmin (first.length(), second.length()) && first[i] == second[i]; ++i)
            if (juce::CharacterFunctions::isWhitespace (first[i]))
                common = i + 1;
        return first.trim() + " + " + second.substring (common).trim();
    }

    // Turns a pair of channels on or off, keeping no more than maxPairs on: turning one on past
    // them turns off the first on (or the last, for one before it), as JUCE's own selector did.
    juce::BigInteger flipPair (const juce::BigInteger& active, int pair, int maxPairs, int numChannels)
    {
        juce::BigInteger pairs;
        // A pair counts as on when either of its channels is, the same rule the toggles are shown
        // by, so flipping a half-used pair turns both of its channels off.
        for (int channel = 0; channel < maxChannels; channel += 2)
            pairs.setBit (channel / 2, active[channel] || active[channel + 1]);
        if (pairs[pair])
        {
            pairs.clearBit (pair);
        }
        else
        {
            // With maxPairs 2 and pairs 1 and 2 on, turning on 3 drops pair 1, the first; turning
            // on 0 drops pair 2, the last. The constructor keeps maxPairs at 1 or more, so a pair
            // is on whenever this branch is taken.
            if (pairs.countNumberOfSetBits() >= maxPairs)
            {
                const auto firstOn = pairs.findNextSetBit (0);
                pairs.clearBit (pair > firstOn ? firstOn : pairs.getHighestBit());
            }
            pairs.setBit (pair);
        }
        juce::BigInteger channels;
        // Stops at the device's own count, so a last pair may be half a pair: with 5 channels,
        // pair 2 sets channel 4 alone.
        for (int channel = 0; channel < juce::jmin (numChannels, maxChannels); ++channel)
            channels.setBit (channel, pairs[channel / 2]);
        return channels;
    }
} // namespace

// One device's channels in stereo pairs, a toggle each; told which pair the user flipped.
class StandaloneAudioSettings::ChannelList final : public juce::Viewport
{
public:
    explicit ChannelList (std::function<void (int)> flipped)
        : onFlip (std::move (flipped))
    {
        // The false leaves content with this object: it is a member, and the viewport must not
        // delete it.
        setViewedComponent (&content, false);
        setScrollBarsShown (true, false);
    }

    // Replaces the toggles with one for each two names; an odd last name gets a toggle of its own.
    // The pair passed to onFlip is the first channel's index halved, so channels 4 and 5 report
    // pair 2, the numbering flipPair() expects.
    void show (const juce::StringArray& names, const juce::BigInteger& active)
    {
        buttons.clear();
        for (int first = 0; first < names.size(); first += 2)
        {
            const auto text = first + 1 < names.size() ? nameForPair (names[first], names[first + 1]) : names[first].trim();
            auto* button = buttons.add (std::make_unique<juce::ToggleButton> (text));
            button->setToggleState (active[first] || active[first + 1], juce::dontSendNotification);
            button->onClick = [this, pair = first / 2]
            { onFlip (pair); };
            content.addAndMakeVisible (button);
        }
    }

    int getBestHeight() const
    {
        // Rounds up, so 3 toggles take 2 rows. 256 channels make 128 toggles in 64 rows, of which
        // the height returned covers 4, or 96 pixels.
        const auto rows = (buttons.size() + channelColumns - 1) / channelColumns;
        return juce::jmin (rows, maxChannelRowsShown) * rowHeight;
    }

    void resized() override
    {
        const auto rows = (buttons.size() + channelColumns - 1) / channelColumns;
        const auto width = getMaximumVisibleWidth() - (rows > maxChannelRowsShown ? getScrollBarThickness() : 0);
        content.setSize (juce::jmax (0, width), rows * rowHeight);
        const auto columnWidth = content.getWidth() / channelColumns;
        // Toggles run across before down: i = 3 falls in column 1 of row 1, 24 pixels from the
        // top.
        for (int i = 0; i < buttons.size(); ++i)
            buttons[i]->setBounds ((i % channelColumns) * columnWidth, (i / channelColumns) * rowHeight, columnWidth, rowHeight);
    }

private:
    std::function<void (int)> onFlip;
    juce::Component content;
    juce::OwnedArray<juce::ToggleButton> buttons;
};

// The pair limits round an odd channel count up, so 3 channels allow 2 pairs, and stay at 1 even
// for no channels, which flipPair() relies on.
StandaloneAudioSettings::StandaloneAudioSettings (StandaloneAudio& audioToUse, int numInputChannels, int numOutputChannels)
    : audio (audioToUse)
    , wantsInputs (numInputChannels > 0)
    , wantsOutputs (numOutputChannels > 0)
    , maxInputPairs (juce::jmax (1, (numInputChannels + 1) / 2))
    , maxOutputPairs (juce::jmax (1, (numOutputChannels + 1) / 2))
    , outputChannels (std::make_unique<ChannelList> ([this] (int pair)
                                                     { flipChannels (true, pair); }))
    , inputChannels (std::make_unique<ChannelList> ([this] (int pair)
                                                    { flipChannels (false, pair); }))
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto addRow = [this] (juce::Label& label, const juce::String& text, juce::Component* control)
    {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredRight);
        // An attached label follows its control's position and sits to its left, in the column
        // resized() leaves free. The MIDI label has no single control to follow, as its toggles
        // are rebuilt with every answer, so resized() places it by hand.
        if (control != nullptr)
            label.attachToComponent (control, true);
        addAndMakeVisible (label);
        if (control != nullptr)
            addAndMakeVisible (*control);
        if (auto* box = dynamic_cast<juce::ComboBox*> (control))
        {
            box->onChange = [this, box]
            { choose (*box); };
        }
    };
    addRow (typeLabel, "Audio device type:", &typeBox);
    addRow (outputLabel, "Output:", &outputBox);
    addRow (outputChannelsLabel, "Active output channels:", outputChannels.get());
    addRow (inputLabel, "Input:", &inputBox);
    addRow (inputChannelsLabel, "Active input channels:", inputChannels.get());
    addRow (rateLabel, "Sample rate:", &rateBox);
    addRow (bufferLabel, "Audio buffer size:", &bufferBox);
    addRow (midiLabel, "Active MIDI inputs:", nullptr);
    midiLabel.setVisible (false);
    // These come after the rows are added, because addRow makes everything it adds visible.
    outputLabel.setVisible (wantsOutputs);
    outputBox.setVisible (wantsOutputs);
    inputLabel.setVisible (wantsInputs);
    inputBox.setVisible (wantsInputs);
    // Shown once a device names its channels.
    outputChannels->setVisible (false);
    outputChannelsLabel.setVisible (false);
    inputChannels->setVisible (false);
    inputChannelsLabel.setVisible (false);

    status.setJustificationType (juce::Justification::topLeft);
    status.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (status);

    // The first look comes once all controls are children of the panel, since ask() disables the
    // children it finds.
    ask (nullptr);
    layOut();
}

// Defined here, where ChannelList is a complete type, as the unique_ptr members need to delete
// theirs.
StandaloneAudioSettings::~StandaloneAudioSettings() = default;

// Makes the callback for one request. It holds a safe pointer because the panel may be deleted
// before the devices answer, and then it must touch no member. Each callback takes back the one
// count ask() added, so use one for each request and no more.
StandaloneAudio::Answer StandaloneAudioSettings::makeAnswer()
{
    return [safeThis = juce::Component::SafePointer<StandaloneAudioSettings> (this)] (const StandaloneAudio::Choices& choices)
    {
        if (safeThis == nullptr)
            return;
        --safeThis->numPending;
        // Only the last answer shows: one before it is already out of date; a failure is what
        // that change met, and the answer after it says what the devices took then.
        if (safeThis->numPending == 0 || choices.failure.isNotEmpty())
            safeThis->show (choices);
    };
}

void StandaloneAudioSettings::ask (const StandaloneAudio::Change* change)
{
    ++numPending;
    // The status label stays enabled so that its text is not dimmed while it says what is being
    // waited for.
    for (auto* control : getChildren())
        if (control != &status)
            control->setEnabled (false);
    // Clears the colour a failure may have left. The colour is looked up on the panel, since the
    // label would give back the one set on it.
    status.setColour (juce::Label::textColourId, findColour (juce::Label::textColourId));
    status.setText (change == nullptr ? "Asking the audio devices... (ALSA reads its configuration from the home folder, which may be on a disk that is slow to answer.)"
                                      : "Applying the change: waiting for the audio devices to answer...",
                    juce::dontSendNotification);
    if (change == nullptr)
        audio.describe (makeAnswer());
    else
        audio.change (*change, makeAnswer());
}

// Rebuilds the whole panel from choices. Visibility is settled before layOut(), which counts only
// visible rows, and enabling comes after the MIDI toggles are made, so that it covers them too.
void StandaloneAudioSettings::show (const StandaloneAudio::Choices& choices)
{
    // While this is set, choose() ignores the boxes, so filling them can never be taken for a
    // choice of the user's.
    const juce::ScopedValueSetter<bool> showing (isShowing, true);
    shown = choices;

    typeBox.clear (juce::dontSendNotification);
    typeBox.addItemList (choices.types, 1);
    typeBox.setSelectedId (choices.types.indexOf (choices.type) + 1, juce::dontSendNotification);
    fillDevices (outputBox, choices.outputs, choices.output);
    fillDevices (inputBox, choices.hasSeparateInputsAndOutputs ? choices.inputs : choices.outputs, choices.input);
    // A device type that has no separate inputs is chosen through the output box alone.
    inputBox.setVisible (wantsInputs && choices.hasSeparateInputsAndOutputs);
    inputLabel.setVisible (inputBox.isVisible());
    outputChannels->show (choices.outputChannels, choices.activeOutputChannels);
    outputChannels->setVisible (wantsOutputs && !choices.outputChannels.isEmpty());
    outputChannelsLabel.setVisible (outputChannels->isVisible());
    inputChannels->show (choices.inputChannels, choices.activeInputChannels);
    inputChannels->setVisible (wantsInputs && !choices.inputChannels.isEmpty());
    inputChannelsLabel.setVisible (inputChannels->isVisible());

    rateBox.clear (juce::dontSendNotification);
    for (int i = 0; i < choices.sampleRates.size(); ++i)
        rateBox.addItem (juce::String (juce::roundToInt (choices.sampleRates[i])) + " Hz", i + 1);
    // A rate the list does not hold leaves the box without a selection, as indexOf then gives -1
    // and the id is 0.
    rateBox.setSelectedId (choices.sampleRates.indexOf (choices.sampleRate) + 1, juce::dontSendNotification);
    bufferBox.clear (juce::dontSendNotification);
    for (int i = 0; i < choices.bufferSizes.size(); ++i)
    {
        const auto size = choices.bufferSizes[i];
        // 512 samples at 48000 Hz come to 512 * 1000 / 48000, shown as 10.7 ms. With no rate known
        // the time is shown as 0.0 instead of dividing by zero.
        const auto ms = choices.sampleRate > 0.0 ? (double) size * 1000.0 / choices.sampleRate : 0.0;
        bufferBox.addItem (juce::String (size) + " samples (" + juce::String (ms, 1) + " ms)", i + 1);
    }
    bufferBox.setSelectedId (choices.bufferSizes.indexOf (choices.bufferSizeSamples) + 1, juce::dontSendNotification);

    midiButtons.clear();
    for (const auto& input : choices.midiInputs)
    {
        auto* button = midiButtons.add (std::make_unique<juce::ToggleButton> (input.name));
        button->setToggleState (choices.enabledMidiInputs.contains (input.identifier), juce::dontSendNotification);
        // The click has already flipped the toggle when this runs, so its state is the one wanted.
        // The input is asked for by identifier, the key enabledMidiInputs is matched by, and not
        // by its shown name.
        button->onClick = [this, identifier = input.identifier, button]
        {
            StandaloneAudio::Change change;
            change.midiInput = std::make_pair (identifier, button->getToggleState());
            ask (&change);
        };
        addAndMakeVisible (button);
    }

    for (auto* control : getChildren())
        control->setEnabled (true);
    midiLabel.setVisible (!midiButtons.isEmpty());
    // A list of one entry or none offers no choice, so its box stays disabled after the others are
    // enabled.
    rateBox.setEnabled (choices.sampleRates.size() > 1);
    bufferBox.setEnabled (choices.bufferSizes.size() > 1);
    if (choices.failure.isNotEmpty())
    {
        status.setColour (juce::Label::textColourId, juce::Colour (0xffff8060));
        status.setText (choices.failure, juce::dontSendNotification);
    }
    else
    {
        status.setColour (juce::Label::textColourId, findColour (juce::Label::textColourId));
        status.setText (describeApplied (choices), juce::dontSendNotification);
    }
    // Further answers still on their way hold the controls again.
    if (numPending > 0)
        for (auto* control : getChildren())
            if (control != &status)
                control->setEnabled (false);
    layOut();
}

// Turns a box's new selection into a change with one part set; the others stay unset and are not
// asked for.
void StandaloneAudioSettings::choose (juce::ComboBox& box)
{
    if (isShowing || box.getSelectedId() == 0)
        return;
    // Ids start at 1, so this is the index into the list the box was filled from. For "none" it is
    // -2, which the device boxes never use and the range checks below turn away.
    const auto index = box.getSelectedId() - 1;
    StandaloneAudio::Change change;
    if (&box == &typeBox)
        change.type = box.getText();
    else if (&box == &outputBox)
        change.output = box.getSelectedId() == noneId ? juce::String() : box.getText();
    else if (&box == &inputBox)
        change.input = box.getSelectedId() == noneId ? juce::String() : box.getText();
    else if (&box == &rateBox && juce::isPositiveAndBelow (index, shown.sampleRates.size()))
        change.sampleRate = shown.sampleRates[index];
    else if (&box == &bufferBox && juce::isPositiveAndBelow (index, shown.bufferSizes.size()))
        change.bufferSizeSamples = shown.bufferSizes[index];
    else
        return;
    ask (&change);
}

void StandaloneAudioSettings::flipChannels (bool isOutput, int pair)
{
    // The new mask is worked out from the channels last answered, not from the toggles' own
    // states, so the pair limit applies to what the device really uses.
    const auto channels = isOutput ? flipPair (shown.activeOutputChannels, pair, maxOutputPairs, shown.outputChannels.size())
                                   : flipPair (shown.activeInputChannels, pair, maxInputPairs, shown.inputChannels.size());
    // JUCE opens a device asked for no channels with its first (ALSA's with one): none is the
    // device box's "none".
    if (channels.isZero())
    {
        auto unchanged = shown;
        unchanged.failure = juce::String ("A device plays through one pair of its channels at least; choose ") + noneText + " as the " + (isOutput ? "output" : "input") + " to use none of it.";
        show (unchanged);
        return;
    }
    StandaloneAudio::Change change;
    if (isOutput)
        change.outputChannels = channels;
    else
        change.inputChannels = channels;
    ask (&change);
}

void StandaloneAudioSettings::layOut()
{
    // The 3 are the type, rate and buffer rows, which are always there. With both device boxes,
    // one MIDI input and no channel lists, 6 rows of 30 pixels plus 24 of margins and 48 of status
    // make 252.
    const auto rows = 3 + (outputBox.isVisible() ? 1 : 0) + (inputBox.isVisible() ? 1 : 0) + midiButtons.size();
    auto listsHeight = 0;
    for (const auto* list : {outputChannels.get(), inputChannels.get()})
        if (list->isVisible())
            listsHeight += list->getBestHeight() + rowGap;
    setSize (juce::jmax (getWidth(), 500), margin * 2 + rows * (rowHeight + rowGap) + listsHeight + statusHeight);
    // Called outright because setSize() calls it only when the size changes, while newly made MIDI
    // toggles need their bounds even at the same size.
    resized();
}

void StandaloneAudioSettings::resized()
{
    auto area = getLocalBounds().reduced (margin);
    area.removeFromLeft (labelWidth);
    // Takes the next strip from the top of area. A hidden control takes neither height nor gap,
    // which matches how layOut() counts the rows.
    const auto place = [&area] (juce::Component& control, int height = rowHeight)
    {
        if (!control.isVisible())
            return;
        control.setBounds (area.removeFromTop (height));
        area.removeFromTop (rowGap);
    };
    place (typeBox);
    place (outputBox);
    place (*outputChannels, outputChannels->getBestHeight());
    place (inputBox);
    place (*inputChannels, inputChannels->getBestHeight());
    place (rateBox);
    place (bufferBox);
    // Read before the toggles use up area, so the label lines up with the first of them.
    const auto midiTop = area.getY();
    for (auto* button : midiButtons)
        place (*button);
    midiLabel.setBounds (getLocalBounds().reduced (margin).withY (midiTop).withHeight (rowHeight).withWidth (labelWidth));
    // Starts below the last control placed and spans the label column too, giving the longer
    // messages the panel's full width.
    status.setBounds (getLocalBounds().reduced (margin).withTop (area.getY()).withHeight (statusHeight));
}
} // namespace sonaplex::platform
