#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vesk
{
/** A desktop window titled "Value Tree Editor" that shows a value tree as rows of node types with
    their properties, and an editable sheet of the selected node's properties. Typed text goes
    straight into the tree (as text); changes made elsewhere show at once. The close button only
    hides the window; its holder deletes it. Message thread only; the tree must not change on
    other threads while it is shown. */
class ValueTreeEditor : public juce::DocumentWindow
{
public:
    /** The selected node's properties, one text row each; objects show a disabled
        "not editable" row. */
    class PropertyEditor : public juce::PropertyPanel
    {
    public:
        PropertyEditor();

        /** Fills the sheet with the node's properties, bound to the node. */
        void showPropertiesOf (const juce::ValueTree& node);

        /** The node shown. */
        const juce::ValueTree& getNode() const noexcept { return node; }

    private:
        juce::Value notEditableValue;
        juce::ValueTree node;

        JUCE_DECLARE_NON_COPYABLE (PropertyEditor)
    };

    /** One row per node: its type in black, then its properties in blue. Follows its node:
        children added, removed or moved rebuild the rows below it, keeping their openness. */
    class Item : public juce::TreeViewItem,
                 private juce::ValueTree::Listener
    {
    public:
        /** A row for the node; the sheet is filled when the row is selected. */
        Item (PropertyEditor& propertiesToFill, const juce::ValueTree& node);
        ~Item() override;

        bool mightContainSubItems() override;
        juce::String getUniqueName() const override;
        void itemOpennessChanged (bool isNowOpen) override;
        void paintItem (juce::Graphics&, int width, int height) override;
        void itemSelectionChanged (bool isNowSelected) override;

        /** The node shown. */
        const juce::ValueTree& getNode() const noexcept { return node; }

        /** " name=value" for each property in order; serialisable objects as "[[description]]". */
        static juce::String makeSummary (const juce::ValueTree& node);

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
        void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
        void valueTreeParentChanged (juce::ValueTree&) override;
        void valueTreeRedirected (juce::ValueTree&) override;

        void rebuildSubItems();

        PropertyEditor& properties;
        juce::ValueTree node;

        JUCE_DECLARE_NON_COPYABLE (Item)
    };

    /** The tree view over the property sheet, split by a draggable bar; 1000 x 700. */
    class Editor : public juce::Component
    {
    public:
        Editor();
        ~Editor() override;

        /** Shows the tree: a new tree gets a new root row; the same tree again changes nothing;
            an invalid one empties the view. */
        void setTree (const juce::ValueTree& tree);

        void resized() override;

        /** The tree view. */
        juce::TreeView& getTreeView() noexcept { return treeView; }

        /** The property sheet. */
        PropertyEditor& getPropertyEditor() noexcept { return propertyEditor; }

        /** The root row, or null. */
        Item* getRootItem() const noexcept { return rootItem.get(); }

    private:
        std::unique_ptr<Item> rootItem;
        juce::ValueTree shownTree;
        juce::TreeView treeView;
        PropertyEditor propertyEditor;
        juce::StretchableLayoutManager layout;
        juce::StretchableLayoutResizerBar resizerBar{&layout, 1, false};

        JUCE_DECLARE_NON_COPYABLE (Editor)
    };

    /** Makes a new window showing the tree and hands it to the holder, which deletes the window
        it held before. */
    static void showForTree (std::unique_ptr<ValueTreeEditor>& holder, const juce::ValueTree& tree);

    /** A visible window centred on the desktop, showing nothing yet. */
    ValueTreeEditor();

    /** Lets go of the tree, then deletes the editor. */
    ~ValueTreeEditor() override;

    /** Hides the window. */
    void closeButtonPressed() override;

    /** The window's content. */
    Editor& getEditor() noexcept { return *editor; }

private:
    std::unique_ptr<Editor> editor;

    JUCE_DECLARE_NON_COPYABLE (ValueTreeEditor)
};
} // namespace vesk
