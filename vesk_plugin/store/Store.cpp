/*
 * Builds one tree and the objects that work on its branches, and tears those objects down in
 * dependency order. The constructor fills the branches before it makes the audio thread's copy.
 * Reads of the live state go through currentWatcher, so they find the new node after
 * replaceCurrent.
 */
#include "Store.h"

#include <vesk_plugin/common/DefinitionWalk.h>
#include <vesk_plugin/ui/ParameterBindings.h>

namespace vesk
{
Store::Store (std::unique_ptr<StoreDefinitionInitalizer> initialiser, JobFifo& audioThreadJobs, const juce::File& settingsFile)
    : root ("store")
    , currentWatcher (ValueTreePath (root, "/current"))
{
    currentWatcher.refresh();

    globalConfig = std::make_unique<GlobalConfig> (ValueTreePath (root, "/config"), settingsFile);
    configRegistration = std::make_unique<GlobalConfigRegistration> (*globalConfig);

    definition = root.getOrCreateChildWithName ("definition", nullptr);
    status = root.getOrCreateChildWithName ("status", nullptr);
    alternate = root.getOrCreateChildWithName ("alternate", nullptr);

    // criticalThreadTree is still null here, so an initialiser must not call
    // getCriticalThreadValueTree or getCriticalThreadRootPath.
    if (initialiser != nullptr)
        initialiser->initialise (*this);

    // Parents before children, so a child's default wins over its parent's for one property.
    walkObjects (definition, [] (const juce::String&, juce::ValueTree object)
                 { applyDefaultValues (object); },
                 {});

    criticalThreadTree = std::make_unique<CriticalThreadValueTree> (ValueTreePath (root, "/current"), audioThreadJobs);
    initialiser.reset();
}

Store::~Store()
{
    // The registration was built on a reference to globalConfig, so it goes first; after
    // unlistSettings this reset does nothing.
    configRegistration.reset();
    globalConfig.reset();
    criticalThreadTree.reset();
}

void Store::unlistSettings()
{
    configRegistration.reset();
}

juce::ValueTree Store::getCurrentCopy() const
{
    return getCurrent().createCopy();
}

void Store::replaceCurrent (const juce::ValueTree& tree)
{
    // The tree itself goes live, not a copy. The metadata is written while held-back calls still
    // wait; an invalid tree changes nothing and skips that step.
    currentWatcher.replaceNode (tree, [this]
                                { writeAllParameterMetadata (root); });
}

juce::ValueTree Store::getParamsNode()
{
    auto current = getCurrent();
    return current.isValid() ? current.getOrCreateChildWithName ("params", nullptr) : juce::ValueTree();
}

juce::Value Store::getParameterValue (int parameterNumber)
{
    // For parameter 3 this looks up params/3/value; a missing step gives an invalid tree, which
    // the next lookup passes on.
    auto valueNode = getParamsNode().getChildWithName (juce::String (parameterNumber)).getChildWithName ("value");

    if (!valueNode.isValid())
        return {};

    return valueNode.getPropertyAsValue ("value", nullptr);
}

Store::QuietChanges::QuietChanges (Store& storeToQuiet) noexcept
    : store (storeToQuiet)
{
    // A count, not a flag: with two scopes open, closing one leaves 1, which is still quiet.
    ++store.quietDepth;
}

Store::QuietChanges::~QuietChanges()
{
    --store.quietDepth;
}

ValueTreePath Store::getCriticalThreadRootPath() const
{
    return criticalThreadTree->getRootPath();
}
} // namespace vesk
