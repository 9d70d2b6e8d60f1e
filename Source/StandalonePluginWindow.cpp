/*
 * Runs the plug-in in a window of its own: it makes the processor, plays it through the audio
 * devices, shows its editor and keeps its state in the property set it is given. The constructor
 * builds in order of dependence: processor, saved state, player, devices, then content. The
 * input's mute is one shared juce::Value: the settings panel's toggle refers to it, and a change
 * comes back through valueChanged() to the devices and the content's bar. The reload and save
 * methods read and write the property set, so a derived window can call them as its session loads
 * or closes.
 */
#include "StandalonePluginWindow.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <platform/EmbeddedFaceLookAndFeel.h>
#include <platform/StandaloneAudio.h>
#include <platform/StandaloneAudioSettings.h>

namespace
{
// How long the window's end waits for the devices' thread before leaving it to end by itself.
constexpr int audioCloseWaitMs = 1000;
constexpr int noticeBarHeight = 30;
} // namespace

// The editor, under a bar that says the input is muted while it is, with a way to the settings.
class StandalonePluginWindow::Content final : public juce::Component
{
public:
    Content (StandalonePluginWindow& w, juce::AudioProcessorEditor* e)
        : window (w)
        , editor (e)
    {
        barText.setText ("Audio input is muted to avoid a feedback loop", juce::dontSendNotification);
        barText.setColour (juce::Label::textColourId, juce::Colours::black);
        barButton.onClick = [this]
        { window.showAudioSettings(); };
        addChildComponent (barText);
        addChildComponent (barButton);
        if (editor != nullptr)
            addAndMakeVisible (*editor);
        // Reads the window's audio and processor, so the window must have made both before it
        // makes this content.
        update();
    }

    /** Shows or hides the bar and takes the editor's size. */
    void update()
    {
        const auto showsBar = window.audio != nullptr && window.audio->isInputMuted() && window.processor->getMainBusNumInputChannels() > 0;
        barText.setVisible (showsBar);
        barButton.setVisible (showsBar);
        barHeight = showsBar ? noticeBarHeight : 0;
        const auto width = editor != nullptr ? editor->getWidth() : 400;
        const auto height = editor != nullptr ? editor->getHeight() : 300;
        // An 800 by 600 editor gives 800 by 630 with the bar and 800 by 600 without it.
        setSize (width, height + barHeight);
        // setSize() lays out only when the size changes; this call also puts back an editor that
        // moved while keeping its size.
        resized();
    }

    void paint (juce::Graphics& g) override
    {
        if (barHeight > 0)
        {
            g.setColour (juce::Colour (0xfff2c94c));
            g.fillRect (getLocalBounds().removeFromTop (barHeight));
        }
    }

    void resized() override
    {
        auto area = getLocalBounds();
        auto bar = area.removeFromTop (barHeight).reduced (6, 4);
        barButton.setBounds (bar.removeFromRight (80));
        barText.setBounds (bar);
        // Only the position is set: the editor chooses its own size and the content follows it.
        if (editor != nullptr)
            editor->setTopLeftPosition (area.getX() + (area.getWidth() - editor->getWidth()) / 2, area.getY());
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == editor.get() && !isUpdating)
        {
            // resized() may move the editor, which reports here again; the flag keeps that report
            // from starting another update inside this one.
            const juce::ScopedValueSetter<bool> updating (isUpdating, true);
            update();
        }
    }

private:
    StandalonePluginWindow& window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Label barText;
    juce::TextButton barButton{"Settings..."};
    int barHeight = 0;
    bool isUpdating = false;
};

// The device settings, which change the devices on their own thread, with the input's mute above.
class StandalonePluginWindow::SettingsPanel final : public juce::Component
{
public:
    SettingsPanel (sonaplex::platform::StandaloneAudio& audio, int inputs, int outputs, juce::Value& mute)
        : selector (audio, inputs, outputs)
        , muteRow (inputs > 0 ? 30 : 0)
    {
        // JUCE's own look, which shows a toggle's state; the plug-in's draws buttons of its own.
        setLookAndFeel (&look);
        // The toggle shares the window's value rather than copying it, so a click reaches
        // valueChanged() without a handler here.
        muteButton.getToggleStateValue().referTo (mute);
        addChildComponent (muteButton);
        muteButton.setVisible (inputs > 0);
        addAndMakeVisible (selector);
        setSize (500, 400);
    }

    ~SettingsPanel() override
    {
        // The look is a member, destroyed before the Component base, so the panel must let go of
        // it first.
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (look.findColour (juce::ResizableWindow::backgroundColourId));
    }

    void resized() override
    {
        auto area = getLocalBounds();
        muteButton.setBounds (area.removeFromTop (muteRow).reduced (16, 4));
        selector.setBounds (area);
    }

    void childBoundsChanged (juce::Component* child) override
    {
        // The selector's height leads: at 420 with a mute row of 30 the panel becomes 450,
        // resized() gives the selector the same 420, and the exchange ends.
        if (child == &selector)
            setSize (getWidth(), selector.getHeight() + muteRow);
    }

private:
    // Declared first so that it is destroyed after the selector and the toggle, which draw with
    // it.
    sonaplex::platform::EmbeddedFaceLookAndFeel look;
    sonaplex::platform::StandaloneAudioSettings selector;
    juce::ToggleButton muteButton{"Mute audio input"};
    const int muteRow;
};

StandalonePluginWindow::StandalonePluginWindow (const juce::String& title, juce::Colour background, juce::PropertySet& settingsToUse)
    : juce::DocumentWindow (title, background, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
    , settings (settingsToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD
    processor = createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone);
    processor->disableNonMainBuses();
    // Restored before it is prepared, as a host restores a plug-in: no rate is known yet.
    reloadPluginState();
    player.setProcessor (processor.get());
    audio = std::make_unique<sonaplex::platform::StandaloneAudio> (player, processor->getMainBusNumInputChannels(), processor->getMainBusNumOutputChannels());

    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    juce::Component::addAndMakeVisible (optionsButton);
    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.onClick = [this]
    { showOptionsMenu(); };

    shouldMuteInput.addListener (this);
    // Needs the audio made above, and the player already holding the processor, since this opens
    // the devices.
    reloadAudioState();

    // Made after the audio state is loaded, so the bar starts with the right mute. The last
    // argument fits the window to the content, whose size the placing below relies on.
    setContentOwned (new Content (*this, processor->hasEditor() ? processor->createEditorIfNeeded() : nullptr), true);
    setResizable (false, false);

    // -100 stands for no saved position: unless both coordinates differ from it, the window is
    // centred.
    const auto x = settings.getIntValue ("windowX", -100);
    const auto y = settings.getIntValue ("windowY", -100);
    if (x != -100 && y != -100)
        setBoundsConstrained ({x, y, getWidth(), getHeight()});
    else
        centreWithSize (getWidth(), getHeight());
}

StandalonePluginWindow::~StandalonePluginWindow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The settings' selector listens to the device manager, which goes with the audio.
    settingsWindow.deleteAndZero();
    shouldMuteInput.removeListener (this);
    // The devices are closed before the player loses its processor. The content goes before the
    // processor because it owns the editor, which must not outlive the processor it edits.
    audio->close (audioCloseWaitMs);
    player.setProcessor (nullptr);
    clearContentComponent();
    audio = nullptr;
    processor = nullptr;
}

void StandalonePluginWindow::reloadPluginState()
{
    juce::MemoryBlock data;
    // A missing, undecodable or zero-length entry leaves the processor as it is.
    if (data.fromBase64Encoding (settings.getValue ("filterState")) && data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

void StandalonePluginWindow::reloadAudioState()
{
    // The user is choosing devices: the choice is theirs.
    if (settingsWindow != nullptr)
        return;
    const auto mute = settings.getBoolValue ("shouldMuteInput", true);
    // Told directly and before the devices open: a juce::Value calls its listeners later, from the
    // message loop, when the input could already be running. With nothing saved the input starts
    // muted.
    audio->setInputMuted (mute);
    shouldMuteInput = mute;
    audio->open (settings.getXmlValue ("audioSetup"));
}

void StandalonePluginWindow::savePluginState()
{
    juce::MemoryBlock data;
    processor->getStateInformation (data);
    settings.setValue ("filterState", data.toBase64Encoding());
}

void StandalonePluginWindow::saveAudioState()
{
    const auto state = audio->createStateXml();
    // A null state is stored as an empty value, replacing any setup saved earlier.
    settings.setValue ("audioSetup", state.get());
    settings.setValue ("shouldMuteInput", static_cast<bool> (shouldMuteInput.getValue()));
}

// Joins the device setup and the mute in one string, so comparing two of them tells whether either
// changed: with the same devices, only the ending "muted" differs. StandaloneWindow compares it
// with the one taken at its start before it reloads the audio.
juce::String StandalonePluginWindow::describeAudioState() const
{
    const auto state = audio->createStateXml();
    return (state != nullptr ? state->toString() : juce::String()) + (static_cast<bool> (shouldMuteInput.getValue()) ? "muted" : "");
}

void StandalonePluginWindow::showAudioSettings()
{
    if (settingsWindow != nullptr)
    {
        settingsWindow->toFront (true);
        return;
    }
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (new SettingsPanel (*audio, processor->getMainBusNumInputChannels(), processor->getMainBusNumOutputChannels(), shouldMuteInput));
    options.dialogTitle = "Audio/MIDI Settings";
    options.dialogBackgroundColour = getBackgroundColour();
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    settingsWindow = options.launchAsync();
}

void StandalonePluginWindow::resized()
{
    juce::DocumentWindow::resized();
    // A title bar 26 high gives a button of 18; one of 12 gives 10, the least allowed, rather than
    // 4.
    optionsButton.setBounds (8, 6, 60, juce::jmax (10, getTitleBarHeight() - 8));
}

void StandalonePluginWindow::showOptionsMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Audio/MIDI Settings...");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (optionsButton),
                        [safeThis = juce::Component::SafePointer<StandalonePluginWindow> (this)] (int chosen)
                        {
                            // The menu answers after this method has returned, when the window may
                            // be gone; a dismissed menu answers 0.
                            if (safeThis != nullptr && chosen == 1)
                                safeThis->showAudioSettings();
                        });
}

void StandalonePluginWindow::valueChanged (juce::Value&)
{
    audio->setInputMuted (static_cast<bool> (shouldMuteInput.getValue()));
    // Showing or hiding the bar changes the content's height by 30, and the window, fitted to its
    // content, follows.
    if (auto* content = dynamic_cast<Content*> (getContentComponent()))
        content->update();
}
