#include "XciSonaplexProPresetSaver.h"

#include <Source/Constants/AppMessageId.h>
#include <platform/DiskLook.h>
#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/presets/ConfigurationTarget.h>
#include <vesk_plugin/presets/ConfigurationTargetList.h>
#include <vesk_plugin/presets/LibraryDiskFile.h>
#include <vesk_plugin/presets/LibraryNames.h>
#include <vesk_plugin/presets/PostErrorMessage.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

#include <utility>

VESK_REGISTER_XML_COMPONENT (XciSonaplexProPresetSaver, "sonaplex_pro_preset_saver");

namespace
{
const juce::String sourceName ("Default Windows/SonaplexProPresetSaver");
const juce::String invalidNameText ("Invalid characters in name, or name too short.");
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
    // in the library's lane, after the preset manager's changes asked before; the save goes on
    // when it answers.
    vesk::LibraryFile::List roots;
    target->getSuperRoot()->getChildFolders (roots);
    std::vector<juce::File> rootFolders;

    for (auto* root : roots)
        if (const auto* disk = dynamic_cast<const vesk::LibraryDiskFile*> (root))
            rootFolders.push_back (disk->getFile());
        else
            rootFolders.push_back ({});

    const auto fileName = name + "." + target->getFileKind();
    sonaplex::platform::DiskLook::post (target->getDiskLane(), [safeThis = juce::Component::SafePointer<XciSonaplexProPresetSaver> (this), rootFolders, name, fileName]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            auto rootIndex = -1;
                                            auto exists = false;

                                            for (size_t i = 0; i < rootFolders.size(); ++i)
                                            {
                                                // Entries of this thread's own, asked as the library asks.
                                                const vesk::LibraryFile::Ptr root (new vesk::LibraryDiskFile (rootFolders[i], {}, nullptr, true));

                                                if (rootFolders[i] != juce::File() && !root->isReadOnly())
                                                {
                                                    rootIndex = (int) i;
                                                    exists = rootFolders[i].getChildFile (fileName).exists();
                                                    break;
                                                }
                                            }

                                            return [safeThis, rootIndex, exists, name]
                                            {
                                                if (safeThis != nullptr)
                                                    safeThis->saveIntoRoot (rootIndex, name, exists);
                                            }; });
}

void XciSonaplexProPresetSaver::saveIntoRoot (int rootIndex, const juce::String& name, bool presetExists)
{
    vesk::LibraryFile::List roots;

    if (target != nullptr)
        target->getSuperRoot()->getChildFolders (roots);

    const auto root = roots[rootIndex];
    const auto entry = root != nullptr ? root->getChild (name) : nullptr;

    if (entry == nullptr)
    {
        vesk::reportError (2, "158", sourceName, "no save location found");
        finish (false);
        return;
    }

    if (presetExists)
    {
        overwriteDialog.reset();
        overwriteDialog = showYesNoDialog ("SAVE", "Overwrite existing preset with this name?", this);
        overwriteDialog->onResult = [this, entry] (int index)
        { overwriteDialogFinished (index, entry); };
        return;
    }

    save (entry, false);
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
