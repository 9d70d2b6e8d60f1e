#pragma once

#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <vector>

namespace vesk
{
class PanelTab;
class XmlPanel;

/** Type "master_panel": the panels among its children become pages of one tab bar, one page
    visible at a time; the page shown is the bound "current_tab". */
class XmlMasterPanel : public XmlComponentInterface,
                       public juce::ComponentListener,
                       public juce::Component
{
public:
    /** One page: the panel and its tab. */
    struct Page
    {
        PanelTab* tab;
        XmlPanel* panel;
    };

    explicit XmlMasterPanel (ObjConfig& config);
    ~XmlMasterPanel() override;

    juce::Component* getComponent() override { return this; }
    void configure() override {}

    /** Makes a page of every child panel, in child order, and selects page 0. */
    void rebuildTabs();
    /** Places the tabs side by side, 3 pixels apart. */
    void layoutTabs();
    /** Shows page i and stores i in "current_tab"; indices outside the pages change nothing. */
    void selectTab (int index);
    /** Shows only that panel's page and selects only its tab. */
    void showOnly (XmlPanel* panel);
    /** The page of the panel, or -1. */
    int indexOfPanel (const XmlPanel* panel) const;
    /** Shows the page of the stored "current_tab" (the definition's value when unbound). */
    void applyCurrentTab();
    /** Drops the panel's page at once (the panel is going away). */
    void forgetPanel (XmlPanel& panel);

    const std::vector<Page>& getPages() const noexcept { return pages; }

    void childrenChanged() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

private:
    bool rebuilding = false;
    bool watchingCurrentTab = false;
    std::vector<Page> pages;

    JUCE_DECLARE_NON_COPYABLE (XmlMasterPanel)
};
} // namespace vesk
