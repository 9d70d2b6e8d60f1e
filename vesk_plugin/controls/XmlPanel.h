#pragma once

#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/controls/PanelTab.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

namespace vesk
{
class XmlMasterPanel;

/** Type "panel": a shaded box with rounded corners and a title tab (lamp, on/off switch bound
    to "panel_enabled", close button). Inside a master panel its tab joins the master's tab bar
    and its visibility follows the master's current tab. */
class XmlPanel : public juce::Component,
                 public XmlComponentInterface
{
public:
    /** Render styles: 0 plain, 1 body, 2 edit. */
    enum RenderStyle
    {
        plainRender = 0,
        bodyRender = 1,
        editRender = 2
    };

    explicit XmlPanel (ObjConfig& config);
    /** Leaves its master's tab bar first. */
    ~XmlPanel() override;

    juce::Component* getComponent() override { return this; }
    void configure() override;

    /** Joins (or, with null, leaves) a master panel: the master shows the tab. */
    void setMasterPanel (XmlMasterPanel* master);
    XmlMasterPanel* getMasterPanel() const noexcept { return masterPanel; }
    PanelTab& getTab() noexcept { return tab; }

    /** Inside a master, a request to show or hide re-applies the master's current tab instead. */
    void setVisible (bool shouldBeVisible) override;
    /** Plain visibility, bypassing the master. */
    void setVisibleDirectly (bool shouldBeVisible) { juce::Component::setVisible (shouldBeVisible); }

    bool isContainerOnly() const noexcept { return containerOnly; }
    int getRenderStyle() const noexcept { return renderStyle; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void childrenChanged() override;

private:
    void paintBodyRender (juce::Graphics&, float w, float h);
    void paintEditRender (juce::Graphics&);

    AutoMessageHandler<MessageRouterProxy> handler;
    XmlMasterPanel* masterPanel = nullptr;
    PanelTab tab;
    juce::Image texture;
    juce::DropShadower shadower{juce::DropShadow (juce::Colours::black, 4, {3, 3})};
    bool floating = false, topLineOnly = false, containerOnly = false, autoFit = false, textureDotted = false;
    int renderStyle = plainRender;
    juce::ComponentAnimator animator;
    juce::StringArray visibleAddressesHeard;
    juce::String visibleAddress;

    JUCE_DECLARE_NON_COPYABLE (XmlPanel)
};
} // namespace vesk
