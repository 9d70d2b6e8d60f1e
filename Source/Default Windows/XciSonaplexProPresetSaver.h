#pragma once

#include "SonaplexProSavePresetDialog.h"

#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/presets/LibraryFile.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

namespace vesk
{
class ConfigurationTarget;
}

/** Saves a preset when message 8000 names a configuration target: hides the oscilloscope, asks for
    a name (pre-filled with the current one), checks it, asks before replacing a preset of that
    name in the first writable library root, saves there and shows the oscilloscope again (the disk
    is looked at and written in the library's lane of the disk looks, after the preset manager's
    changes asked before, and a new preset is written whether or not the editor is still open when
    the disk answers; a failed write is told when it answers, and a preset of that name made
    meanwhile is kept, the save refused). A
    second 8000 while a dialog of the save is up is ignored (the dialog covers the editor); one
    while the save waits for the disk opens the next save once that one has finished. It has no
    surface of its own; its dialogs cover the editor. Message thread. */
class XciSonaplexProPresetSaver : public vesk::XmlComponentInterface,
                                  public juce::Component
{
public:
    explicit XciSonaplexProPresetSaver (const vesk::ObjConfig& config);
    ~XciSonaplexProPresetSaver() override;

    juce::Component* getComponent() override { return this; }
    /** Hides the saver's own component. */
    void configure() override;

    /** Starts a save for the target with the instance tag. */
    void openSaveDialog (const juce::String& instanceTag);
    /** The name dialog's answer: 0 saves under the entered name, anything else cancels. */
    void saveDialogFinished (int buttonIndex);
    /** Saves under the name, asking first when such a preset exists: the library roots are
        looked at off the message thread, and the save goes on when the disk answers. */
    void savePresetAs (const juce::String& name);
    /** The overwrite question's answer: 0 saves into the entry; any answer ends the save. */
    void overwriteDialogFinished (int buttonIndex, vesk::LibraryFile::Ptr entry);

    /** Whether a name may be saved: not empty, and every character one of the dialog's name
        characters (so no separator, no full stop, no "..", whatever the field was pre-filled with). */
    static bool isValidPresetName (const juce::String& name);

    /** Whether a save is under way. */
    bool isSaveDialogOpen() const noexcept { return saveDialogOpen; }
    /** Whether a save asked while the last one waited for the disk is waiting its turn. */
    bool isSaveQueued() const noexcept { return queuedSave.isNotEmpty(); }
    /** The name dialog of the latest save, or null. */
    SonaplexProSavePresetDialog* getNameDialog() const noexcept { return nameDialog.get(); }
    /** The latest overwrite question, or null. */
    SonaplexProSavePresetDialog* getOverwriteDialog() const noexcept { return overwriteDialog.get(); }

private:
    void send (const juce::String& address, const juce::String& value);
    void finish (bool showOscilloscope);
    void newPresetSaved (const juce::Result& result, const vesk::LibraryFile::Ptr& taken);
    void save (const vesk::LibraryFile::Ptr& entry, bool mayReplace);

    bool isAskingTheUser() const;

    bool saveDialogOpen = false;
    juce::String queuedSave;
    vesk::AutoMessageHandler<vesk::MessageRouterProxy> messages;
    std::unique_ptr<SonaplexProSavePresetDialog> nameDialog;
    std::unique_ptr<SonaplexProSavePresetDialog> overwriteDialog;
    vesk::ConfigurationTarget* target = nullptr;

    JUCE_DECLARE_NON_COPYABLE (XciSonaplexProPresetSaver)
};
