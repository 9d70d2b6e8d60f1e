#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vesk
{
/** A developer tool for a live component hierarchy: a panel with a tree of every component below
    a root (class, name, ID and bounds, red when of zero size, yellow when sticking out of its
    parent), a red frame over the component selected in the tree, and its bounds below. Only what
    creates a Debugger uses it; the plug-in never does. Message thread only. */
class ComponentDebugger
{
public:
    class Debugger;

    /** The bounds of the selected component, shown at the bottom of the debugger. */
    class ComponentBoundsPanel
    {
    public:
        ComponentBoundsPanel();

        /** Remembers the component and shows its x, y, width and height. */
        void showComponent (juce::Component& component);

        /** "x, y, width, height" of the component last shown. */
        juce::String boundsText() const;

        /** The panel's component (read-only rows X, Y, Width, Height). */
        juce::Component& getComponent() noexcept { return panel; }

    private:
        juce::Value x, y, width, height;
        juce::PropertyPanel panel;
        juce::WeakReference<juce::Component> component;

        JUCE_DECLARE_NON_COPYABLE (ComponentBoundsPanel)
    };

    /** One row per component, describing it as it was when the tree was built; its bounds and
        whether it still exists are read when the row is painted. */
    class ComponentTreeViewItem : public juce::TreeViewItem
    {
    public:
        /** A row for the component and, below it, rows for its whole subtree. */
        ComponentTreeViewItem (Debugger& owner, juce::Component& component);

        bool mightContainSubItems() override;
        void paintItem (juce::Graphics&, int width, int height) override;
        void itemSelectionChanged (bool isNowSelected) override;

        /** The row's colour: red for zero size, yellow when outside the parent, else clear. */
        juce::Colour getRowColour() const;

        /** The row's text: class, name and ID, then the bounds or "Component Deleted". */
        juce::String getRowText() const;

        /** The text colour: light grey for a component that was visible, dark grey otherwise. */
        juce::Colour getTextColour() const;

        /** The component, or null once it is deleted. */
        juce::Component* getComponent() const { return component.get(); }

    private:
        juce::String displayName, className;
        bool visible = false;
        int numChildren = 0;
        Debugger& debugger;
        bool zeroSize = false;
        bool outsideParent = false;
        juce::WeakReference<juce::Component> component;

        JUCE_DECLARE_NON_COPYABLE (ComponentTreeViewItem)
    };

    /** The panel: Refresh, Copy Bounds and Hide Highlight, the tree, and the bounds. */
    class Debugger : public juce::Component,
                     private juce::Button::Listener
    {
    public:
        /** A frame drawn over the selected component; lets clicks through. */
        class Highlighter : public juce::Component
        {
        public:
            Highlighter();
            void paint (juce::Graphics&) override;
        };

        /** Inspects the hierarchy below root, which it does not own; 420 x 500. */
        explicit Debugger (juce::Component& root);

        /** Removes the highlighter from the root, if the root still exists. */
        ~Debugger() override;

        /** Frames the component inside the root; nothing once the root is gone. */
        void highlight (juce::Component& component);

        /** Describes the root's hierarchy anew, replacing (deleting) the previous rows; nothing
            once the root is gone. */
        void rebuildTree();

        /** Removes the frame. */
        void hideHighlight();

        void paint (juce::Graphics&) override;
        void resized() override;

        /** The current frame, or null. */
        Highlighter* getHighlighter() const noexcept { return highlighter.get(); }
        /** The bounds panel. */
        ComponentBoundsPanel& getBoundsPanel() noexcept { return *boundsPanel; }
        /** The tree view. */
        juce::TreeView& getTreeView() noexcept { return treeView; }
        /** The root row, or null. */
        ComponentTreeViewItem* getRootItem() const noexcept { return rootItem.get(); }
        /** The "Refresh", "Copy Bounds" and "Hide Highlight" buttons. */
        juce::TextButton& getRefreshButton() noexcept { return refreshButton; }
        juce::TextButton& getCopyBoundsButton() noexcept { return copyBoundsButton; }
        juce::TextButton& getHideHighlightButton() noexcept { return hideHighlightButton; }

    private:
        void buttonClicked (juce::Button*) override;

        std::unique_ptr<Highlighter> highlighter;
        std::unique_ptr<ComponentBoundsPanel> boundsPanel;
        juce::Component::SafePointer<juce::Component> root;
        juce::TextButton refreshButton{"Refresh"}, copyBoundsButton{"Copy Bounds"}, hideHighlightButton{"Hide Highlight"};
        juce::TreeView treeView;
        std::unique_ptr<ComponentTreeViewItem> rootItem;

        JUCE_DECLARE_NON_COPYABLE (Debugger)
    };

    ComponentDebugger() = delete;
};
} // namespace vesk
