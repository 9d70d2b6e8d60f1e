/*
 * Turns clicks on the bar into listener calls, and keeps the dots, the panel toggle and the label
 * in step with the store and with two routed messages. Clicks enter through buttonClicked, which
 * writes nothing to the store itself; the builder button alone goes to openLibraryBuilder instead
 * of the listeners. Store news, a changed property or a replaced node, ends in activeVoiceChanged,
 * which sets the buttons without notification, so it does not come back as a click.
 */
#include "LibraryViewTopBar.h"

#include "LibraryBrowserArtwork.h"

#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <platform/DiskLook.h>
#include <platform/Opener.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_plugin/store/Store.h>

#include <algorithm>

const juce::String LibraryViewTopBar::setVoiceChooserButtonsAddress ("LibraryViewTopBar/setVoiceChooserButtons");
// LibraryViewUIComponent::openLibrary sends this address as a literal string, so the two spellings
// must change together.
const juce::String LibraryViewTopBar::setLibraryLabelTextAddress ("LibraryViewTopBar/setLibraryLabelText");

namespace
{
// The trailing slash matters: node type names are appended directly to form the full path.
const juce::String customPresetData ("/current/other/customPresetData/");
} // namespace

LibraryViewTopBar::LibraryViewTopBar (vesk::ObjConfig& context)
    : vesk::XmlComponentInterface (context)
    , storeRoot (context.store != nullptr ? context.store->getRoot() : juce::ValueTree ("store"))
{
    backButton = std::make_unique<juce::TextButton>();
    backButton->setLookAndFeel (&backButtonLook);
    addAndMakeVisible (*backButton);
    backButton->addListener (this);

    openBuilderButton.setLookAndFeel (&openBuilderLook);
    openBuilderButton.addListener (this);
    addAndMakeVisible (openBuilderButton);

    dynamicInputButton = std::make_unique<juce::ToggleButton>();
    // JUCE flips the toggle before it calls buttonClicked, so the handler reads the new state.
    dynamicInputButton->setClickingTogglesState (true);
    dynamicInputButton->setLookAndFeel (&dynamicInputLook);
    dynamicInputButton->addListener (this);
    addAndMakeVisible (*dynamicInputButton);

    for (auto& button : voiceChooserButtons)
    {
        button = std::make_unique<juce::ToggleButton>();
        button->setClickingTogglesState (true);
        button->setLookAndFeel (&voiceChooserLook);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    backgroundImage = library_browser::loadEmbeddedImage ("library_top_bar_360x38.png");

    parameterPaths = std::make_unique<sonaplex::audio::NonAutomatableParamPaths> (vesk::ValueTreePath (storeRoot, customPresetData + kNonAutomatableParamTreeType));
    activeVoicePaths = std::make_unique<sonaplex::audio::ActiveVoiceTreePaths> (vesk::ValueTreePath (storeRoot, customPresetData + kActiveVoiceIndexTreeType));
    // Two subscriptions are needed: this one tells when the node is replaced, the one made by
    // watchActiveVoiceNode tells when a property of the current node changes.
    activeVoicePaths->addListener (this);
    watchActiveVoiceNode();

    libraryLabel = std::make_unique<juce::Label>();
    libraryLabel->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (*libraryLabel);
    // The dots start visible, and label and dots are shown in turn.
    libraryLabel->setVisible (false);

    if (context.router != nullptr)
    {
        messageHandler = std::make_unique<vesk::AutoMessageHandler<vesk::MessageRouterProxy>> (*context.router);
        // The handlers capture a plain this, so messageHandler must not outlive the buttons and
        // label they touch.
        messageHandler->addHandler (setVoiceChooserButtonsAddress, [this] (const vesk::Msg& message)
                                    { setVoiceChooserButtonsVisible ((bool) message.value); });
        messageHandler->addHandler (setLibraryLabelTextAddress, [this] (const vesk::Msg& message)
                                    { setLibraryLabelText (message.value.toString()); });
    }
}

LibraryViewTopBar::~LibraryViewTopBar()
{
    // Goes first, so that no message reaches a bar that is partly taken down.
    messageHandler.reset();
    watchedActiveVoiceNode.removeListener (this);
    activeVoicePaths.reset();
    parameterPaths.reset();

    // voiceChooserLook is declared after the dots and is therefore destroyed before them; a look
    // must not be destroyed while a component still uses it, so each is detached here.
    for (auto& button : voiceChooserButtons)
        button->setLookAndFeel (nullptr);

    dynamicInputButton->setLookAndFeel (nullptr);
    openBuilderButton.setLookAndFeel (nullptr);
    backButton->setLookAndFeel (nullptr);
}

void LibraryViewTopBar::addListener (Listener* listener)
{
    // Null and repeated listeners are ignored. The pointers are not owned and there is no call to
    // remove one, so a listener must stay alive as long as the bar can call it.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void LibraryViewTopBar::setSelectedVoiceButton (int index)
{
    // The comparison is made as int, so -1 simply matches no dot.
    for (size_t i = 0; i < voiceChooserButtons.size(); ++i)
        voiceChooserButtons[i]->setToggleState ((int) i == index, juce::dontSendNotification);
}

void LibraryViewTopBar::setVoiceChooserButtonsVisible (bool visible)
{
    for (auto& button : voiceChooserButtons)
        button->setVisible (visible);

    libraryLabel->setVisible (!visible);
}

void LibraryViewTopBar::setLibraryLabelText (const juce::String& text)
{
    libraryLabel->setText (text, juce::dontSendNotification);
}

void LibraryViewTopBar::setBackButtonVisible (bool visible)
{
    backButton->setVisible (visible);
}

void LibraryViewTopBar::openLibraryBuilder()
{
    // A running Corpusmaker answers a second start by coming to the front and letting it exit.
    // The program is looked for and started on the disk looks' thread: its folder may lie on a
    // disk that stalls. A bar gone by the answer tells nothing.
    const juce::Component::SafePointer<LibraryViewTopBar> safeThis (this);
    sonaplex::platform::DiskLook::post ([safeThis]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            // An empty answer means the program was started and
                                            // nothing is left to do.
                                            if (sonaplex::platform::startProgram (getCorpusmakerExecutable()).wasOk())
                                                return {};

                                            // safeThis is tested only inside this answer, not on
                                            // the thread that starts the program.
                                            return [safeThis]
                                            {
                                                if (safeThis != nullptr && safeThis->getConfig().router != nullptr)
                                                {
                                                    auto& router = safeThis->getConfig().router->getRouter();
                                                    router.sendMessage ({router.getMessageId (kShowCorpusmakerMissingKey), true});
                                                }
                                            }; });
}

void LibraryViewTopBar::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void LibraryViewTopBar::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // The halved difference centres each button vertically: at a height of 38 this one gets y =
    // (38 - 22) / 2 = 8, the 32-pixel ones y = 3.
    backButton->setBounds (9, (int) ((float) (h - 22) * 0.5f), 22, 22);
    openBuilderButton.setBounds ((int) (w * 0.8), (int) ((float) (h - 32) * 0.5f), 32, 32);
    dynamicInputButton->setBounds ((int) (w * 0.9), (int) ((float) (h - 32) * 0.5f), 32, 32);

    // The dots form a 27-pixel square: 10, a gap of 7, and 10. At 360 x 38, a = 176.5 - 10, cut to
    // 166, and b = 5.5, cut to 5, giving columns at 166 and 183 and rows at 5 and 22.
    const auto a = (int) ((w - 7) * 0.5 - 10.0);
    const auto b = (int) ((float) (h - 27) * 0.5f);
    voiceChooserButtons[0]->setBounds (a, b, 10, 10);
    voiceChooserButtons[1]->setBounds (a + 17, b, 10, 10);
    voiceChooserButtons[2]->setBounds (a, b + 17, 10, 10);
    voiceChooserButtons[3]->setBounds (a + 17, b + 17, 10, 10);

    libraryLabel->setBounds ((int) ((float) w * 0.1f), 0, (int) ((float) w * 0.7f), h);
    const auto font = juce::Font (18.0f);

    if (libraryLabel->getFont() != font)
        libraryLabel->setFont (font);

    libraryLabel->setColour (juce::Label::textColourId, juce::Colour (0xccd3d3d3));
}

void LibraryViewTopBar::buttonClicked (juce::Button* button)
{
    // The loops hold iterators into listeners, so a callback must not call addListener on this
    // bar.
    if (button == backButton.get())
        for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
            (*i)->backPressed();

    if (button == &openBuilderButton)
        openLibraryBuilder();

    if (button == dynamicInputButton.get())
    {
        const auto isOpen = dynamicInputButton->getToggleState();
        for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
            (*i)->dynamicInputPanelToggled (isOpen);
    }

    for (int v = 0; v < (int) voiceChooserButtons.size(); ++v)
    {
        if (button != voiceChooserButtons[(size_t) v].get())
            continue;

        // Makes the dots exclusive. The click has already flipped the clicked dot, so clicking the
        // lit one has just turned it off; clearing all and setting v lights it again. With dot 2
        // lit, another click on it leaves it lit and sends voiceSelected (2) again.
        for (auto& other : voiceChooserButtons)
            other->setToggleState (false, juce::dontSendNotification);

        backButton->setVisible (true);
        voiceChooserButtons[(size_t) v]->setToggleState (true, juce::dontSendNotification);

        for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
            (*i)->voiceSelected (v);
    }
}

void LibraryViewTopBar::activeVoiceTreeReplaced()
{
    // The watched tree still refers to the old node after a replacement; without moving the
    // listener, later changes in the new node would go unnoticed.
    watchActiveVoiceNode();
    activeVoiceChanged();
}

void LibraryViewTopBar::activeVoiceChanged()
{
    setSelectedVoiceButton (sonaplex::audio::ActiveVoiceTreePaths::getActiveVoiceIndex (activeVoicePaths->getNode()));

    // A property that is not set reads as false. parameterPaths gets no listener here, so the
    // switch is read again together with the active voice and by configure.
    const auto dynamicInputOn = (bool) parameterPaths->getNode().getProperty (juce::Identifier (kNonAutomatablePropertyIds[0]));
    dynamicInputButton->setToggleState (dynamicInputOn, juce::dontSendNotification);
}

void LibraryViewTopBar::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    // A ValueTree listener also hears changes in child nodes; == is true only for the same
    // underlying node, so those are passed over.
    if (tree == watchedActiveVoiceNode)
        activeVoiceChanged();
}

void LibraryViewTopBar::watchActiveVoiceNode()
{
    // Listeners belong to the ValueTree handle rather than to the node it shares, which is why the
    // handle is kept as a member. Removing first keeps the bar registered once, on the current
    // node; on the first call the handle is empty and there is nothing to remove.
    watchedActiveVoiceNode.removeListener (this);
    watchedActiveVoiceNode = activeVoicePaths->getNode();
    watchedActiveVoiceNode.addListener (this);
}
