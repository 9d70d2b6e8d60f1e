/*
 * Keeps one tab bar in step with the panels among the children. A change of children leads to
 * rebuildTabs(), which takes the tabs over from their panels, lays them out and selects page 0.
 * Tab clicks, store changes and a panel's own setVisible() all end in selectTab(), which stores
 * the index and shows the page. The pages hold plain pointers, so a dying panel has to call
 * forgetPanel().
 */
#include "XmlMasterPanel.h"

#include <vesk_plugin/controls/XmlPanel.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

namespace vesk
{
VESK_REGISTER_XML_COMPONENT (XmlMasterPanel, "master_panel");

XmlMasterPanel::XmlMasterPanel (ObjConfig& configToUse)
    : XmlComponentInterface (configToUse)
{
}

XmlMasterPanel::~XmlMasterPanel()
{
    // Giving a tab back to its panel removes it from this component, which calls
    // childrenChanged(); the flag stops that from rebuilding the pages during the loop.
    rebuilding = true;

    for (const auto& page : pages)
    {
        page.tab->removeComponentListener (this);
        page.panel->setMasterPanel (nullptr);
    }

    pages.clear();
}

void XmlMasterPanel::childrenChanged()
{
    rebuildTabs();
}

void XmlMasterPanel::rebuildTabs()
{
    if (rebuilding)
        return;

    // Adding and removing tabs changes the children too, so without the guard this method would
    // re-enter itself.
    const juce::ScopedValueSetter<bool> guard (rebuilding, true);

    for (const auto& page : pages)
    {
        page.tab->removeComponentListener (this);
        removeChildComponent (page.tab);
    }

    pages.clear();

    for (auto* child : getChildren())
    {
        auto* panel = dynamic_cast<XmlPanel*> (child);

        if (panel == nullptr)
            continue;

        panel->setMasterPanel (this);
        auto& tab = panel->getTab();
        pages.push_back ({&tab, panel});
        tab.addComponentListener (this);
        tab.setVisible (true);
        addAndMakeVisible (tab);
        tab.toFront (false);
    }

    layoutTabs();
    selectTab (0);
}

void XmlMasterPanel::forgetPanel (XmlPanel& panel)
{
    const juce::ScopedValueSetter<bool> guard (rebuilding, true);

    for (auto it = pages.begin(); it != pages.end(); ++it)
    {
        if (it->panel == &panel)
        {
            it->tab->removeComponentListener (this);
            removeChildComponent (it->tab);
            pages.erase (it);
            break;
        }
    }
}

void XmlMasterPanel::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // layoutTabs() moves tabs, which calls back here with wasResized false; ignoring plain moves
    // ends the cycle.
    if (wasResized)
        layoutTabs();
}

void XmlMasterPanel::layoutTabs()
{
    // Tabs 60 and 80 wide land at x = 0 and 63, and a third at 146; each keeps its own y.
    auto x = 0;

    for (size_t i = 0; i < pages.size(); ++i)
    {
        auto& tab = *pages[i].tab;

        if (tab.getX() != x)
            tab.setTopLeftPosition (x, tab.getY());

        if (i == 0)
            tab.setCorners (true, false);
        else
            tab.setCorners (false, true);

        tab.repaint();
        x += tab.getWidth() + 3;
    }

    // Registered once: every later layout would otherwise add one more watcher.
    if (!watchingCurrentTab)
        watchingCurrentTab = definition.onBoundValueChange ("current_tab", [this] (const juce::var& v)
                                                            { selectTab ((int) v); });
}

void XmlMasterPanel::applyCurrentTab()
{
    // The bound value is what the store and the tab bar agree on; the definition's own value
    // only stands in when nothing is bound.
    const auto current = definition.isBound ("current_tab") ? definition.getBoundValue ("current_tab") : definition.getProperty ("current_tab");
    selectTab ((int) current);
}

void XmlMasterPanel::selectTab (int index)
{
    // With two pages, 0 and 1 pass; -1 and 2 leave both the page and the store alone.
    if (!juce::isPositiveAndBelow (index, (int) pages.size()))
        return;

    if (index != (int) definition.getBoundValue ("current_tab"))
        definition.setBoundValue ("current_tab", index);

    showOnly (pages[(size_t) index].panel);
}

void XmlMasterPanel::showOnly (XmlPanel* panel)
{
    for (const auto& page : pages)
    {
        // XmlPanel::setVisible() would come back here through applyCurrentTab() and never end, so
        // the master must use the direct call.
        page.panel->setVisibleDirectly (page.panel == panel);
        page.tab->setSelected (page.panel == panel);
    }
}

int XmlMasterPanel::indexOfPanel (const XmlPanel* panel) const
{
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].panel == panel)
            return (int) i;

    return -1;
}
} // namespace vesk
