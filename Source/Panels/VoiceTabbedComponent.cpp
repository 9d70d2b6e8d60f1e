#include "VoiceTabbedComponent.h"

#include "PanelSupport.h"

#include <Source/Analytics/UsageAnalytics.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Constants/UsageEvents.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/store/TreeWatcherList.h>

namespace
{
/** Paints a voice's tabs as they paint themselves, less the content area that a voice's tabs
    stacked in front cover with their opaque tab colour: the four voices share one rectangle and
    only the front one's controls can be seen, yet each would draw all of them. */
class CoveredTabsPainter : public juce::CachedComponentImage
{
public:
    explicit CoveredTabsPainter (VoiceTabbedComponent& ownerToUse)
        : owner (ownerToUse)
    {
    }

    void paint (juce::Graphics& g) override
    {
        juce::Graphics::ScopedSaveState state (g);

        if (arePanelPaintCachesEnabled())
            for (const auto& area : owner.getAreaCoveredInFront())
                g.excludeClipRegion (area);

        owner.paintEntireComponent (g, false);
    }

    // Repaints travel on as usual: nothing is kept here.
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}

private:
    VoiceTabbedComponent& owner;
};
} // namespace

VoiceTabbedComponent::VoiceTabbedComponent (const vesk::ObjConfig& config, int voiceToUse)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
    , voice (voiceToUse)
    , analytics (UsageAnalytics::getInstance())
{
    const auto root = config.store != nullptr ? config.store->getRoot() : juce::ValueTree();
    nonAutomatableParamPaths = std::make_unique<sonaplex::audio::NonAutomatableParamPaths> (
        vesk::ValueTreePath (root, "/current/other/customPresetData/" + kNonAutomatableParamTreeType));
    setCachedComponentImage (new CoveredTabsPainter (*this));
}

juce::Rectangle<int> VoiceTabbedComponent::getOpaqueContentArea() const
{
    // TabbedComponent::paint fills all but the tab bar's depth with the current tab's colour.
    const auto index = getCurrentTabIndex();

    if (index < 0 || !getTabbedButtonBar().getTabBackgroundColour (index).isOpaque())
        return {};

    auto content = getLocalBounds();

    switch (getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtTop:
            content.removeFromTop (getTabBarDepth());
            break;
        case juce::TabbedButtonBar::TabsAtBottom:
            content.removeFromBottom (getTabBarDepth());
            break;
        case juce::TabbedButtonBar::TabsAtLeft:
            content.removeFromLeft (getTabBarDepth());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            content.removeFromRight (getTabBarDepth());
            break;
        default:
            return {};
    }

    return content;
}

juce::RectangleList<int> VoiceTabbedComponent::getAreaCoveredInFront() const
{
    juce::RectangleList<int> covered;
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return covered;

    // Only siblings painted later, plainly (no transform, alpha or effect), cover this one.
    for (auto i = parent->getIndexOfChildComponent (this) + 1; i < parent->getNumChildComponents(); ++i)
    {
        auto* sibling = dynamic_cast<VoiceTabbedComponent*> (parent->getChildComponent (i));

        if (sibling == nullptr || !sibling->isVisible() || sibling->isTransformed() || sibling->getAlpha() < 1.0f || sibling->getComponentEffect() != nullptr)
            continue;

        const auto area = sibling->getOpaqueContentArea() + sibling->getPosition() - getPosition();

        if (!area.isEmpty())
            covered.add (area);
    }

    return covered;
}

VoiceTabbedComponent::~VoiceTabbedComponent() = default;

void VoiceTabbedComponent::currentTabChanged (int newIndex, const juce::String& newTabName)
{
    // A restored index outside the tabs selects none; storing -1 would only lose the saved one.
    if (!isVisible() || newIndex < 0)
        return;

    vesk::writeProperty (nonAutomatableParamPaths->getNode(), kNonAutomatablePropertyIds[5 + voice], newIndex);
    analytics->sendLabelledEvent (kEventTabClicked, voiceEventCategory (voice), newTabName);
}
