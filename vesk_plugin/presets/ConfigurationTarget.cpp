#include "ConfigurationTarget.h"

#include <vesk_plugin/presets/ConfigurationTargetList.h>
#include <vesk_plugin/presets/LibraryDiskFile.h>
#include <vesk_plugin/presets/LibraryPathTemplate.h>
#include <vesk_plugin/presets/LibraryRootLocation.h>
#include <vesk_plugin/store/Store.h>

#include <optional>

namespace vesk
{
const char* const ConfigurationTarget::pluginName = "Sonaplex Pro";

ConfigurationTarget::RefreshTrigger::RefreshTrigger (ConfigurationTarget& t, std::function<void()> c)
    : target (t)
    , callback (std::move (c))
{
    target.addListener (this);
}

ConfigurationTarget::RefreshTrigger::~RefreshTrigger()
{
    target.removeListener (this);
}

void ConfigurationTarget::RefreshTrigger::presetsChanged()
{
    if (callback)
        callback();
}

ConfigurationTarget::ConfigurationTarget (MessageRouter& router, Store* storeToUse, const juce::String& targetName, const juce::String& targetTypeTag, const juce::String& targetInstanceTag, const juce::String& targetFileKind, ConfigurationTargetList* list)
    : superRoot (new LibrarySuperRoot ("root"))
    , store (storeToUse)
    , name (targetName)
    , typeTag (targetTypeTag)
    , instanceTag (targetInstanceTag)
    , fileKind (targetFileKind)
    , targetList (list)
    , messageHandler (router)
    , userAsks (makeUserAsks (this))
{
    if (targetList != nullptr)
        targetList->add (this);

    messageHandler.addHandler ("notify/refresh_presets", [this] (const Msg&)
                               { refresh(); });
}

ConfigurationTarget::~ConfigurationTarget()
{
    forgetUserAsks();

    if (targetList != nullptr)
        targetList->removeAllInstancesOf (this);

    // Every root refers back to the super root as its parent.
    superRoot->clearLibraryRoots();
}

bool ConfigurationTarget::isReadOnly() const
{
    return superRoot->areAllRootsReadOnly();
}

LibraryFile::Ptr ConfigurationTarget::findDefaultPreset()
{
    LibraryFile::List roots;
    superRoot->getChildFolders (roots);
    LibraryFile::Ptr fallback;

    for (auto* root : roots)
    {
        LibraryFile::List files;
        root->getChildFiles (files, fileKind);

        for (auto* file : files)
        {
            if (!file->getDisplayName().equalsIgnoreCase ("default"))
                continue;

            // A writable root's default wins at once; a read-only one only stands in.
            if (!root->isReadOnly())
                return file;

            fallback = file;
        }
    }

    return fallback;
}

void ConfigurationTarget::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void ConfigurationTarget::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void ConfigurationTarget::setCurrentPreset (LibraryFile::Ptr file)
{
    currentPreset = std::move (file);
}

void ConfigurationTarget::loadDefaultPreset()
{
    // The state an instance opens with is no change the host has to save.
    std::optional<Store::QuietChanges> quiet;

    if (store != nullptr)
        quiet.emplace (*store);

    if (auto file = findDefaultPreset())
        loadPreset (file);
}

PresetMetadata ConfigurationTarget::getMetadata()
{
    return PresetMetadata (getStatePath().findOrCreate (false));
}

void ConfigurationTarget::addLibraryRoot (const juce::String& displayName, const juce::String& pathTemplate, int flags)
{
    const auto folder = LibraryPathTemplate (pathTemplate).getFile();
    LibraryFile::Ptr entry (new LibraryDiskFile (folder, displayName, superRoot.get(), true));
    juce::ReferenceCountedObjectPtr<LibraryRootLocation> location (new LibraryRootLocation (entry, flags));
    superRoot->addLibraryRoot (location->getFile());
}

void ConfigurationTarget::callListenersInReverse()
{
    // A listener may remove entries (itself included) while it is called.
    for (auto i = listeners.size();;)
    {
        --i;

        if (i >= listeners.size())
            i = listeners.size() - 1;

        if (i < 0)
            break;

        listeners.getUnchecked (i)->presetsChanged();
    }
}

void applyDataToTarget (ConfigurationTarget& target, const juce::ValueTree& tree)
{
    // The host gave this state: it has it already.
    std::optional<Store::QuietChanges> quiet;

    if (auto* store = target.getStore())
        quiet.emplace (*store);

    target.setDataInPlugin (tree);
}
} // namespace vesk
