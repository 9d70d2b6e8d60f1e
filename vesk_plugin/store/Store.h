#pragma once

#include <vesk_plugin/store/CriticalThreadValueTree.h>
#include <vesk_plugin/store/GlobalConfig.h>
#include <vesk_plugin/store/StoreDefinitionInitalizer.h>

#include <memory>

namespace vesk
{
/** One plug-in instance's state: the tree "store" with "current" (live state), "config"
    (settings file), "definition", "status" and "alternate", the audio thread's copy of
    "current", and the swap of "current" for a loaded tree. The thread that owns the instance's
    work: the message thread, or the host's thread that builds the instance before it opens (see
    TolvaneInstance). */
class Store
{
public:
    /** While one lives, changes to the store are not the user's: a restore, a prepare, the
        default preset at construction, the plug-in's own bookkeeping. Nests. Message thread. */
    class QuietChanges
    {
    public:
        /** Marks the store's changes as not the user's until destroyed. */
        explicit QuietChanges (Store& storeToQuiet) noexcept;
        ~QuietChanges();

    private:
        Store& store;

        JUCE_DECLARE_NON_COPYABLE (QuietChanges)
    };

    /** Builds the tree, loads the settings, runs the initialiser (then deletes it), applies the
        definition's bound defaults and starts the audio-thread copy on the given FIFO. The
        settings file defaults to the user data folder's "settings.dat". */
    Store (std::unique_ptr<StoreDefinitionInitalizer> initialiser, JobFifo& audioThreadJobs, const juce::File& settingsFile = {});

    /** Unregisters and saves the settings, then frees the copy and the tree. Drain or disable
        the audio-thread FIFO first. */
    ~Store();

    /** The root "store" tree. */
    juce::ValueTree getRoot() const { return root; }

    /** The "definition" tree. */
    juce::ValueTree getDefinition() const { return definition; }

    /** The "status" tree. */
    juce::ValueTree getStatus() const { return status; }

    /** The "alternate" tree. */
    juce::ValueTree getAlternate() const { return alternate; }

    /** The live "current" node (follows swaps). */
    juce::ValueTree getCurrent() const { return currentWatcher.getNode(); }

    /** A deep copy of the live "current" node. */
    juce::ValueTree getCurrentCopy() const;

    /** Swaps "current" for the tree and fills in missing parameter metadata and values;
        watcher calls are held back until the swap is complete. */
    void replaceCurrent (const juce::ValueTree& tree);

    /** "params" of the live "current" node, created when missing. */
    juce::ValueTree getParamsNode();

    /** A Value on /current/params/<n>/value[value]; refers to nothing when the slot's node is
        missing (only "params" is created). */
    juce::Value getParameterValue (int parameterNumber);

    /** The path of "current" inside the audio thread's copy. */
    ValueTreePath getCriticalThreadRootPath() const;

    /** The settings bound to "settings.dat". */
    GlobalConfig& getGlobalConfig() noexcept { return *globalConfig; }

    /** Takes the settings out of the process-wide list (getConfigValue) before the store goes:
        a closed instance's are no longer the process's. Any thread; once. */
    void unlistSettings();

    /** The audio thread's copy keeper. */
    CriticalThreadValueTree& getCriticalThreadValueTree() noexcept { return *criticalThreadTree; }

    /** Whether a QuietChanges scope is open on this store. */
    bool areChangesQuiet() const noexcept { return quietDepth > 0; }

private:
    juce::ValueTree root;
    juce::ValueTree definition, status, alternate;
    std::unique_ptr<CriticalThreadValueTree> criticalThreadTree;
    ValueTreeFixation currentWatcher;
    std::unique_ptr<GlobalConfig> globalConfig;
    std::unique_ptr<GlobalConfigRegistration> configRegistration;
    int quietDepth = 0;

    JUCE_DECLARE_NON_COPYABLE (Store)
};
} // namespace vesk
