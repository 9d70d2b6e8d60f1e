/*
 * Lays out four voice buttons with their mute buttons around an XY pad and links them to the
 * definition and to listeners. Mute states live in bound values: a click writes one, and a change
 * in the store comes back through showStoredMute. The selected voice is held only in the voice
 * buttons' toggle states, which setSelectedVoice keeps to one at most.
 */
#include "XYPadControlsView.h"

#include "PanelSupport.h"

#include <Source/Analytics/UsageAnalytics.h>
#include <Source/Constants/UsageEvents.h>

XYPadControlsView::XYPadControlsView (const vesk::ObjConfig& config)
    : vesk::XmlComponentInterface (config)
    , analytics (UsageAnalytics::getInstance())
{
    const auto transparent = juce::Colours::white.withAlpha (0.0f);

    for (size_t i = 0; i < (size_t) numVoices; ++i)
    {
        // Each voice button has a look-and-feel of its own, since libraryMissing is a field of
        // that object and would otherwise apply to all four.
        voiceButtonLookAndFeels[i] = std::make_unique<XYButtonLAF>();
        auto& voiceButton = voiceButtons[i];
        voiceButton.setLookAndFeel (voiceButtonLookAndFeels[i].get());
        voiceButton.setColour (juce::TextButton::buttonColourId, transparent);
        addAndMakeVisible (voiceButton);
        voiceButton.addListener (this);

        muteButtonLookAndFeels[i] = std::make_unique<MuteButtonLAF>();
        auto& muteButton = muteButtons[i];
        muteButton.setButtonText ("MUTE");
        muteButton.setLookAndFeel (muteButtonLookAndFeels[i].get());
        muteButton.setColour (juce::TextButton::buttonColourId, transparent);
        addAndMakeVisible (muteButton);
        muteButton.addListener (this);
    }

    xyPad = std::make_unique<XYPad> (config);
    addAndMakeVisible (*xyPad);

    juce::Component::SafePointer<XYPadControlsView> self (this);

    // Registered here rather than in configure, so calling configure again adds no second
    // callback.
    for (int i = 0; i < numVoices; ++i)
        definition.onBoundValueChange (muteAttributePrefix + juce::String (i), [self, i] (const juce::var& value)
                                       { if (self != nullptr) self->showStoredMute (i, value); });
}

XYPadControlsView::~XYPadControlsView()
{
    // The buttons let go of the look-and-feels before this view's members are destroyed.
    for (auto& button : voiceButtons)
        button.setLookAndFeel (nullptr);

    for (auto& button : muteButtons)
        button.setLookAndFeel (nullptr);
}

void XYPadControlsView::showStoredMute (int voice, const juce::var& value)
{
    // A change without a number keeps the shown state, whereas configure takes a missing number as
    // not muted.
    if (const auto number = readStoreNumber (value))
        muteButtons[(size_t) voice].setToggleState (*number != 0.0, juce::dontSendNotification);
}

void XYPadControlsView::configure()
{
    xyPad->configure();

    for (int i = 0; i < numVoices; ++i)
    {
        const auto stored = definition.getBoundTree (muteAttributePrefix + juce::String (i)).getProperty ("value");
        muteButtons[(size_t) i].setToggleState (readStoreNumber (stored).value_or (0.0) != 0.0, juce::dontSendNotification);
    }
}

void XYPadControlsView::resized()
{
    // Every product in single precision, truncated: at 360 pixels the voice buttons are 116 wide.
    const auto w = getWidth(), h = getHeight();
    // At 360 x 420 the pad is 298 square at (31, 66). The rows stand at 16 and 368, the mute
    // buttons at x 31 and 192, and the voice buttons at 55 and 216, two pixels after their mute
    // button.
    const auto pad = (int) ((float) w * 0.83f);
    const auto x0 = (int) ((float) (w - pad) * 0.5f);
    const auto top = (int) ((float) h * 0.04f);
    const auto wide = (int) ((float) w * 0.325f);
    const auto xr = (int) ((float) w * 0.535f);
    const auto padY = (int) ((float) h * 0.5f - (float) pad * 0.48f);
    const auto bottom = (int) ((float) (padY + pad) + 4.4f);

    // Voices 0 and 1 go above the pad and 2 and 3 below it, next to their quadrants.
    const int rowX[] = {x0, xr, x0, xr};
    const int rowY[] = {top, top, bottom, bottom};

    for (size_t i = 0; i < (size_t) numVoices; ++i)
    {
        muteButtons[i].setBounds (rowX[i], rowY[i], 22, 22);
        voiceButtons[i].setBounds ((int) ((float) rowX[i] + 24.2f), rowY[i], wide, 22);
    }

    xyPad->setBounds (x0, padY, pad, pad);
}

void XYPadControlsView::buttonClicked (juce::Button* button)
{
    for (int i = 0; i < numVoices; ++i)
    {
        const auto category = voiceEventCategory (i);

        if (button == &voiceButtons[(size_t) i])
        {
            // Last added first; a listener may remove others meanwhile, so the position is
            // checked against the list's size before each call.
            for (auto k = listeners.size(); k > 0; --k)
            {
                // If the last of three listeners removes itself and another, k falls to 2 and is
                // cut to 1, the one left. With none left the break is needed: k is unsigned, so k
                // - 1 would wrap.
                k = juce::jmin (k, listeners.size());
                if (k == 0)
                    break;
                listeners[k - 1]->voiceButtonClicked (this, i);
            }

            // The click has already flipped the button, so clicking the selected voice turned it
            // off; this turns it on again and clears the others. Listeners run before that and
            // learn the voice from the index passed to them. The text sent below is read after
            // they have run, so it includes a name they have just set.
            setSelectedVoice (i);
            analytics->sendLabelledEvent (kEventLoadedLibrary, category, voiceButtons[(size_t) i].getButtonText());
            return;
        }

        if (button == &muteButtons[(size_t) i])
        {
            const auto on = muteButtons[(size_t) i].getToggleState();
            definition.setBoundValue (muteAttributePrefix + juce::String (i), on);
            analytics->sendLabelledEvent (kEventClickedButton, category, on ? "Mute On" : "Mute Off");
            return;
        }
    }
}

void XYPadControlsView::addListener (Listener* listener)
{
    // A listener added twice is kept once, so it hears each click once.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

int XYPadControlsView::getSelectedVoice() const
{
    // The lowest selected voice wins. With none selected the result is also 0, so a caller cannot
    // tell that from voice 0.
    for (int i = 0; i < numVoices; ++i)
        if (voiceButtons[(size_t) i].getToggleState())
            return i;

    return 0;
}

void XYPadControlsView::setSelectedVoice (int voice)
{
    // All are cleared first, so a voice out of range, such as -1, leaves none selected. The silent
    // changes do not call buttonClicked.
    for (auto& button : voiceButtons)
        button.setToggleState (false, juce::dontSendNotification);

    if (juce::isPositiveAndBelow (voice, numVoices))
        voiceButtons[(size_t) voice].setToggleState (true, juce::dontSendNotification);
}

void XYPadControlsView::setVoiceButtonText (int voice, const juce::String& text)
{
    if (!juce::isPositiveAndBelow (voice, numVoices))
        return;

    voiceButtons[(size_t) voice].setButtonText (text);
    voiceButtons[(size_t) voice].repaint();
}
