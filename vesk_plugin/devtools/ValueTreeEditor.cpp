/*
 * Shows a live ValueTree in a window, with its nodes above and the selected node's properties
 * below, where plain values can be edited. Each Item listens to its own node, so a change to the
 * data repaints its row or rebuilds the rows under it. Child rows are created when a row opens or
 * its children change. Edits in the property rows go straight into the shared tree data and come
 * back through the same listeners.
 */
#include "ValueTreeEditor.h"

#include <vesk_core/serialisation/Serializable.h>

namespace vesk
{
namespace
{
    bool hasDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }
} // namespace

//==============================================================================
ValueTreeEditor::PropertyEditor::PropertyEditor()
    : notEditableValue ("not editable")
{
}

void ValueTreeEditor::PropertyEditor::showPropertiesOf (const juce::ValueTree& nodeToShow)
{
    clear();
    node = nodeToShow;

    juce::Array<juce::PropertyComponent*> rows;

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);

        // Object values get a disabled row. These rows share one value, so text typed into one
        // would appear in the others.
        if (node.getProperty (name).isObject())
        {
            auto* row = new juce::TextPropertyComponent (notEditableValue, name.toString(), 200, false);
            row->setEnabled (false);
            rows.add (row);
        }
        else
        {
            // The value is bound to the node's property, so an edit changes the tree itself; the
            // null undo manager keeps it out of any undo history.
            rows.add (new juce::TextPropertyComponent (node.getPropertyAsValue (name, nullptr), name.toString(), 200, false));
        }
    }

    addProperties (rows);
}

//==============================================================================
ValueTreeEditor::Item::Item (PropertyEditor& propertiesToFill, const juce::ValueTree& nodeToShow)
    : properties (propertiesToFill)
    , node (nodeToShow)
{
    node.addListener (this);
}

ValueTreeEditor::Item::~Item()
{
    node.removeListener (this);
}

bool ValueTreeEditor::Item::mightContainSubItems()
{
    return node.getNumChildren() > 0;
}

// Names a row by its position, "2" for a third child, so saved openness is matched by index and
// not by node. A node without a parent gets "1".
juce::String ValueTreeEditor::Item::getUniqueName() const
{
    const auto parent = node.getParent();
    return parent.isValid() ? juce::String (parent.indexOf (node)) : juce::String ("1");
}

void ValueTreeEditor::Item::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen)
        rebuildSubItems();
}

void ValueTreeEditor::Item::rebuildSubItems()
{
    // The state has to be read before the rows are deleted. Restoring it opens matching sub-rows,
    // whose itemOpennessChanged() builds the next level in turn.
    const auto openness = getOpennessState();
    clearSubItems();

    for (const auto& child : node)
        addSubItem (new Item (properties, child));

    if (openness != nullptr)
        restoreOpennessState (*openness);
}

// Properties a = 1 and b = x give " a=1 b=x", with a leading space.
juce::String ValueTreeEditor::Item::makeSummary (const juce::ValueTree& node)
{
    juce::String summary;

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);
        const auto& value = node.getProperty (name);
        summary << " " << name.toString() << "=";

        // getObject() is null for plain values, so the cast yields null and they are written as
        // text.
        if (auto* serializable = dynamic_cast<Serializable*> (value.getObject()))
            summary << "[[" << serializable->getDescription() << "]]";
        else
            summary << value.toString();
    }

    return summary;
}

void ValueTreeEditor::Item::paintItem (juce::Graphics& g, int width, int height)
{
    const juce::Font font (14.0f);
    g.setFont (font);

    if (isSelected())
        g.fillAll (juce::Colours::white);

    const auto type = node.getType().toString();
    const auto x = (int) (font.getStringWidthFloat (type) + 20.0f);

    g.setColour (juce::Colours::black);
    g.drawText (type, 0, 0, width, height, juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (0xff0000ff));
    g.drawText (makeSummary (node), x, 0, width - x, height, juce::Justification::centredLeft, true);
}

void ValueTreeEditor::Item::itemSelectionChanged (bool isNowSelected)
{
    if (!isNowSelected)
        return;

    // The item stays unregistered while the panel swaps its rows, so changes reported on the node
    // meanwhile do not call back into it.
    node.removeListener (this);
    properties.showPropertiesOf (node);
    node.addListener (this);
}

void ValueTreeEditor::Item::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (tree != node)
        return;

    node.removeListener (this);
    repaintItem();
    node.addListener (this);
}

// Called for additions at any depth below the node. The direct parent's item rebuilds its rows,
// while items further up just have the view refreshed.
void ValueTreeEditor::Item::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    if (parent == node)
        rebuildSubItems();

    treeHasChanged();
}

void ValueTreeEditor::Item::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == node)
        rebuildSubItems();

    treeHasChanged();
}

void ValueTreeEditor::Item::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent == node)
        rebuildSubItems();

    treeHasChanged();
}

void ValueTreeEditor::Item::valueTreeParentChanged (juce::ValueTree&)
{
    treeHasChanged();
}

// The node object now refers to other data, so the rows below it are rebuilt from that.
void ValueTreeEditor::Item::valueTreeRedirected (juce::ValueTree& tree)
{
    if (tree == node)
        rebuildSubItems();

    treeHasChanged();
}

//==============================================================================
ValueTreeEditor::Editor::Editor()
{
    // Negative sizes are fractions of the total: at a height of 700 the tree may take 70 to 630
    // and prefers 420, while the bar is fixed at 5.
    layout.setItemLayout (0, -0.1, -0.9, -0.6);
    layout.setItemLayout (1, 5, 5, 5);
    layout.setItemLayout (2, -0.1, -0.9, -0.4);

    addAndMakeVisible (treeView);
    addAndMakeVisible (resizerBar);
    addAndMakeVisible (propertyEditor);
    setSize (1000, 700);
}

ValueTreeEditor::Editor::~Editor()
{
    treeView.setRootItem (nullptr);
    rootItem.reset();
}

void ValueTreeEditor::Editor::setTree (const juce::ValueTree& tree)
{
    if (!tree.isValid())
    {
        // The old root stays owned until a tree replaces it; forgetting the shown tree lets the
        // same tree come back afterwards.
        treeView.setRootItem (nullptr);
        shownTree = {};
        return;
    }

    // Setting the shown tree again keeps the existing rows with their openness and selection.
    if (tree == shownTree)
        return;

    shownTree = tree;
    auto fresh = std::make_unique<Item> (propertyEditor, shownTree);
    treeView.setRootItem (fresh.get());
    rootItem = std::move (fresh);
}

void ValueTreeEditor::Editor::resized()
{
    juce::Component* parts[] = {&treeView, &resizerBar, &propertyEditor};
    layout.layOutComponents (parts, 3, 0, 0, getWidth(), getHeight(), true, true);

    // Closes a gap the layout may leave at the bottom: with a height of 700 and the panel at 425
    // but 270 high, it grows to 275.
    const auto left = getHeight() - propertyEditor.getY();

    if (left > propertyEditor.getHeight())
        propertyEditor.setSize (propertyEditor.getWidth(), left);
}

//==============================================================================
void ValueTreeEditor::showForTree (std::unique_ptr<ValueTreeEditor>& holder, const juce::ValueTree& tree)
{
    // Each call builds a new window, and the assignment deletes the one the holder had before.
    JUCE_ASSERT_MESSAGE_THREAD
    holder = std::make_unique<ValueTreeEditor>();
    holder->getEditor().setTree (tree);
}

ValueTreeEditor::ValueTreeEditor()
    : juce::DocumentWindow ("Value Tree Editor", juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, hasDisplay())
    , editor (std::make_unique<Editor>())
{
    // The native title bar first: set afterwards, the window would keep its size and stretch
    // the content over the borders it no longer draws.
    setUsingNativeTitleBar (true);
    setContentNonOwned (editor.get(), true);
    setResizable (true, false);

    // Centring needs a monitor; without a display the window keeps its size at the origin.
    if (hasDisplay())
        centreWithSize (getWidth(), getHeight());

    setVisible (true);
}

ValueTreeEditor::~ValueTreeEditor()
{
    editor->setTree ({});
    // The window does not own the editor but still points at it, so the content is cleared before
    // the editor is deleted.
    clearContentComponent();
    editor.reset();
}

// Hides the window and nothing more: it stays alive, still listening to the tree, until its owner
// deletes it.
void ValueTreeEditor::closeButtonPressed()
{
    setVisible (false);
}
} // namespace vesk
