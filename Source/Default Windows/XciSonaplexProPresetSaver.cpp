#include "XciSonaplexProPresetSaver.h"

#include <Source/Constants/AppMessageId.h>
#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/presets/ConfigurationTarget.h>
#include <vesk_plugin/presets/ConfigurationTargetList.h>
#include <vesk_plugin/presets/LibraryNames.h>
#include <vesk_plugin/presets/PostErrorMessage.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

#include <utility>

VESK_REGISTER_XML_COMPONENT (XciSonaplexProPresetSaver, "sonaplex_pro_preset_saver");

namespace
{
const juce::String sourceName ("Default Windows/SonaplexProPresetSaver");
const juce::String invalidNameText ("Invalid characters in name, or name too short.");
// What the target answers when no root can take the preset.
const juce::String noSaveLocationText ("no save location found");
} // namespace

XciSonaplexProPresetSaver::XciSonaplexProPresetSaver (const vesk::ObjConfig& objConfig)
    : vesk::XmlComponentInterface (objConfig)
    , messages (*objConfig.router)
{
    messages.addHandler (AppMessageId::openPresetSaver, [this] (const vesk::Msg& m)
                         {
                             if (!saveDialogOpen)
                                 openSaveDialog (m.value.toString());
                             else if (!isAskingTheUser())
                                 queuedSave = m.value.toString(); });
}

XciSonaplexProPresetSaver::~XciSonaplexProPresetSaver() = default;

void XciSonaplexProPresetSaver::configure()
{
    setVisible (false);
}

void XciSonaplexProPresetSaver::send (const juce::String& address, const juce::String& value)
{
    auto& router = config.router->getRouter();
    router.sendMessage ({router.getMessageId (address), value});
}

bool XciSonaplexProPresetSaver::isAskingTheUser() const
{
    return (nameDialog != nullptr && nameDialog->isVisible()) || (overwriteDialog != nullptr && overwriteDialog->isVisible());
}

void XciSonaplexProPresetSaver::finish (bool showOscilloscope)
{
    saveDialogOpen = false;

    if (showOscilloscope)
        send ("toggleOsc", "showOscilloscope");

    // SAVE clicked while this one waited for the disk: its turn now.
    if (queuedSave.isNotEmpty())
    {
        const auto instanceTag = std::exchange (queuedSave, {});
        openSaveDialog (instanceTag);
    }
}

void XciSonaplexProPresetSaver::openSaveDialog (const juce::String& instanceTag)
{
    send ("toggleOsc", "hideOscilloscope");
    saveDialogOpen = true;

    target = config.targets != nullptr ? config.targets->findByInstanceTag (instanceTag) : nullptr;

    if (target == nullptr)
    {
        saveDialogOpen = false;
        vesk::reportError (4, "75", sourceName, "Serious Error");
        return;
    }

    const auto initialText = target->getMetadata().getName();
    nameDialog.reset();
    nameDialog = showNameEntryDialog ("Save Preset", "Enter preset name", this, initialText);

    // Outside an editor nothing could answer the dialog; the save ends rather than blocking
    // every later one.
    if (!nameDialog->isAttached())
    {
        nameDialog.reset();
        finish (true);
        return;
    }

    nameDialog->onResult = [this] (int index)
    { saveDialogFinished (index); };
}

void XciSonaplexProPresetSaver::saveDialogFinished (int buttonIndex)
{
    if (buttonIndex == 0 && nameDialog != nullptr)
        savePresetAs (nameDialog->getEnteredText());
    else
        finish (true);
}

bool XciSonaplexProPresetSaver::isValidPresetName (const juce::String& name)
{
    return name.isNotEmpty() && name.containsOnly (SonaplexProSavePresetDialog::nameCharacters);
}

void XciSonaplexProPresetSaver::savePresetAs (const juce::String& name)
{
    if (target == nullptr)
    {
        finish (true);
        return;
    }

    if (!isValidPresetName (name))
    {
        vesk::postErrorMessage (config.router->getRouter(), invalidNameText);
        finish (false);
        return;
    }

    // Blank names and names too long for a file pass the character check but name no file.
    if (const auto nameCheck = vesk::checkLibraryName (name); nameCheck.failed())
    {
        vesk::postErrorMessage (config.router->getRouter(), nameCheck.getErrorMessage());
        finish (false);
        return;
    }

    // Which root takes the preset, and whether one of that name is there, is asked of the disk
    // in the library's lane, after the preset manager's changes asked before, and a new preset is
    // written there in the same look: the save is made even when the editor has closed by the time
    // a slow disk answers. A preset of that name is replaced only once the user has said so.
    target->saveNewPresetForUser (name, [safeThis = juce::Component::SafePointer<XciSonaplexProPresetSaver> (this)] (juce::Result result, vesk::LibraryFile::Ptr taken)
                                  {
                                      if (safeThis != nullptr)
                                          safeThis->newPresetSaved (result, taken); });
}

void XciSonaplexProPresetSaver::newPresetSaved (const juce::Result& result, const vesk::LibraryFile::Ptr& taken)
{
    if (taken != nullptr)
    {
        overwriteDialog.reset();
        overwriteDialog = showYesNoDialog ("SAVE", "Overwrite existing preset with this name?", this);
        overwriteDialog->onResult = [this, taken] (int index)
        { overwriteDialogFinished (index, taken); };
        return;
    }

    if (result.getErrorMessage() == noSaveLocationText)
    {
        vesk::reportError (2, "158", sourceName, noSaveLocationText);
        finish (false);
        return;
    }

    if (result.failed())
        vesk::postErrorMessage (config.router->getRouter(), result.getErrorMessage());

    finish (true);
}

void XciSonaplexProPresetSaver::save (const vesk::LibraryFile::Ptr& entry, bool mayReplace)
{
    // Written off the message thread: the save stays under way until the disk answers, and a
    // failure is told before the oscilloscope comes back, as when it was written at once. A
    // preset the user was not asked to replace is never replaced.
    target->savePresetForUser (entry, mayReplace, [safeThis = juce::Component::SafePointer<XciSonaplexProPresetSaver> (this)] (juce::Result result)
                               {
                                   if (safeThis == nullptr)
                                       return;

                                   if (result.failed())
                                       vesk::postErrorMessage (safeThis->config.router->getRouter(), result.getErrorMessage());

                                   safeThis->finish (true); });
}

void XciSonaplexProPresetSaver::overwriteDialogFinished (int buttonIndex, vesk::LibraryFile::Ptr entry)
{
    if (buttonIndex == 0 && target != nullptr)
        save (entry, true);
    else
        finish (true);
}
