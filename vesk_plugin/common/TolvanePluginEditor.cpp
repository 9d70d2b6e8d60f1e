#include "TolvanePluginEditor.h"

#include <vesk_core/diagnostics/CrashReportConsent.h>
#include <vesk_core/diagnostics/CrashSubmitter.h>
#include <vesk_core/messaging/ProcessEnd.h>
#include <vesk_core/objects/VarNumbers.h>
#include <vesk_core/utils/FrameworkStatics.h>
#include <vesk_plugin/common/TolvaneProcessor.h>
#include <vesk_plugin/ui/LookAndFeelDrawing.h>

namespace vesk
{
const juce::Identifier TolvanePluginEditor::runTourOnOpenKey ("RunTourOnOpen");

TolvanePluginEditor::TolvanePluginEditor (TolvaneProcessor& p)
    : juce::AudioProcessorEditor (p)
    , routerProxy (p.getRouter())
    , errors (holder, routerProxy)
    , streams (p.getAudioStreams())
    , processor (p)
    , processorInUse (p.getInstance())
    , messages (std::make_unique<AutoMessageHandler<MessageRouterProxy>> (routerProxy))
{
    JUCE_ASSERT_MESSAGE_THREAD

    lookAndFeel->makeDefault();

    controlConfig.router = &routerProxy;
    controlConfig.store = &p.getStore();
    controlConfig.processor = &p;
    controlConfig.targets = &p.getTargets();
    controlConfig.streams = &streams;

    addAndMakeVisible (holder);
    holder.setBounds (holder.getX(), holder.getY(), getWidth(), getHeight());

    setComponentID ("main");

    builder.build (p.getStore(), controlConfig, holder);

    holder.setLookAndFeel (&lookAndFeel.get());
    sendLookAndFeelChange();
    repaint();

    tour = std::make_unique<PluginTour> (controlConfig, *this);
    addChildComponent (*tour);

    // Nobody is asked before the settings file says whether the user answered already.
    p.getStore().getGlobalConfig().whenKnown ([safe = juce::Component::SafePointer<TolvanePluginEditor> (this)]
                                              {
                                                  if (safe != nullptr)
                                                      safe->askForCrashReportConsent(); });

    // The opening counts once the editor is on screen: see countOpeningOnceShown.

    // The statics built so far, the editor's among them, outlive the plug-in's work when the
    // process ends with its instances loaded.
    ProcessEnd::watch();
}

TolvanePluginEditor::~TolvanePluginEditor()
{
    messages.reset();
    cornerResizer.reset();
    crashConsentDialog.reset();
    holder.setLookAndFeel (nullptr);
}

void TolvanePluginEditor::askForCrashReportConsent()
{
    const auto config = processor.getStore().getGlobalConfig().getNode();
    const auto isUnanswered = !CrashReportConsent::isAnswered (config);

    // Asked while no answer is stored and reports have somewhere to go: without an endpoint the
    // question would promise reports that are never sent. Nothing is stored until the user
    // answers, so a question left open (the editor closed, the program quit) comes back.
    if (isUnanswered && CrashSubmitter::isUsableEndpoint (config.getProperty (ErrorMessageManager::endpointSetting).toString()))
    {
        crashConsentDialog = createCrashReportConsentDialog();
        crashConsentDialog->setVisible (true);
        addChildComponent (*crashConsentDialog);
        crashConsentDialog->setBounds (getLocalBounds());

        // The visualiser draws through OpenGL above every component: a window over the editor
        // has it hidden while it shows, as the error dialogs do.
        sendToggleOsc ("hideOscilloscope");
    }

    // While the question is open its default holds for this editor; nobody asked, nothing goes:
    // an endpoint set later waits for the question of a later editor.
    errors.setSendCrashReports (CrashReportConsent::isGiven (config) && (crashConsentDialog != nullptr || !isUnanswered));
}

std::unique_ptr<GenericDialog> TolvanePluginEditor::createCrashReportConsentDialog()
{
    auto dialog = std::make_unique<GenericDialog>();
    dialog->setAlwaysOnTop (true);

    juce::AttributedString text;
    text.append ("Help improve this plugin?\n\n", getSharedStandardFont (10.0f), kVeskTextColour);
    text.append ("Click yes to allow anonymous crash reports to be sent to Vantric if an error occurs.", getSharedStandardFont (5.0f), kVeskMidGreyColour);

    // The editor outlives its dialog, which it owns.
    dialog->setButtonCallback ([this] (int index)
                               { storeCrashReportConsent (index); });
    dialog->addButton ("Yes");
    dialog->addButton ("No");
    dialog->setAttributedMessage (text);
    return dialog;
}

void TolvanePluginEditor::storeCrashReportConsent (int buttonIndex)
{
    auto config = processor.getStore().getGlobalConfig().getNode();
    errors.setSendCrashReports (CrashReportConsent::storeAnswer (config, buttonIndex));
    sendToggleOsc ("showOscilloscope");
}

void TolvanePluginEditor::sendToggleOsc (const juce::String& text)
{
    auto& r = routerProxy.getRouter();
    r.sendMessage ({r.getMessageId ("toggleOsc"), text});
}

void TolvanePluginEditor::runTourOnOpening()
{
    auto& settings = processor.getStore().getGlobalConfig();
    settings.setDefault (runTourOnOpenKey, 0);
    const auto openings = VarNumbers::toInt (settings.getProperty (runTourOnOpenKey));

    if (openings >= tourOpenings)
        return;

    // The end handler is in place before the tour starts: a tour that ends at once (one without
    // steps) releases the notices it held.
    errors.setHoldNotices (true);
    messages->addHandler ("notify/tour_ended", [this] (const Msg&)
                          { errors.setHoldNotices (false); });
    settings.setValue (runTourOnOpenKey, openings + 1);
    tour->start();
}

void TolvanePluginEditor::parentHierarchyChanged()
{
    countOpeningOnceShown();
}

void TolvanePluginEditor::visibilityChanged()
{
    countOpeningOnceShown();
}

void TolvanePluginEditor::countOpeningOnceShown()
{
    // Hosts make editors they never show (a VST3 host asks for a view to learn whether there is
    // an editor): only one on screen is an opening, and only one on screen has asked.
    if (openingShown || tour == nullptr || !isShowing())
        return;

    openingShown = true;
    processor.getStore().getGlobalConfig().whenKnown ([safe = juce::Component::SafePointer<TolvanePluginEditor> (this)]
                                                      {
                                                          if (safe != nullptr)
                                                              safe->countOpening(); });
}

void TolvanePluginEditor::countOpening()
{
    openingCounted = true;

    // Another editor may have had the question answered meanwhile.
    if (crashConsentDialog != nullptr && crashConsentDialog->isVisible())
    {
        const auto config = processor.getStore().getGlobalConfig().getNode();

        if (CrashReportConsent::isAnswered (config))
        {
            crashConsentDialog->setVisible (false);
            errors.setSendCrashReports (CrashReportConsent::isGiven (config));
            sendToggleOsc ("showOscilloscope");
        }
    }

    runTourOnOpening();
}

void TolvanePluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

bool TolvanePluginEditor::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0))
        return false;

    auto& router = processor.getRouter();
    router.sendMessage ({router.getMessageId ("system/toggle_edit_gui"), {}});
    return true;
}

void TolvanePluginEditor::resized()
{
    if (cornerResizer != nullptr)
        cornerResizer->setBounds (getWidth() - cornerSize, getHeight() - cornerSize, cornerSize, cornerSize);

    holder.setBounds (holder.getX(), holder.getY(), getWidth(), getHeight());

    if (tour != nullptr && tour->isRunning())
        tour->setBounds (getLocalBounds());

    if (crashConsentDialog != nullptr)
        crashConsentDialog->setBounds (getLocalBounds());
}
} // namespace vesk
