/*
 * Walks a live component hierarchy into a tree of rows and marks the selected one inside the
 * inspected root itself. A row copies its component's name, visibility and shape flags when it is
 * built, so later changes to these appear after rebuildTree(). Selecting a row goes through the
 * Debugger, which frames the component in the root and hands it to the bounds panel. Root and
 * components are weakly referenced, because they can be deleted while the tool is open.
 */
#include "ComponentDebugger.h"

#include <typeinfo>

namespace vesk
{
//==============================================================================
ComponentDebugger::ComponentBoundsPanel::ComponentBoundsPanel()
{
    // The panel takes ownership of the rows. Each row refers to one of the four values, so
    // assigning to a value later updates its text.
    juce::Array<juce::PropertyComponent*> rows;

    for (auto [value, title] : {std::pair<juce::Value*, const char*>{&x, "X"}, {&y, "Y"}, {&width, "Width"}, {&height, "Height"}})
    {
        auto* row = new juce::TextPropertyComponent (*value, title, 8, false, false);
        rows.add (row);
    }

    panel.addProperties (rows);
}

// Takes a snapshot: moving the component afterwards leaves the four values unchanged until it is
// shown again. The position is relative to the component's parent.
void ComponentDebugger::ComponentBoundsPanel::showComponent (juce::Component& c)
{
    component = &c;
    x = c.getX();
    y = c.getY();
    width = c.getWidth();
    height = c.getHeight();
}

// Reads the stored values, so it still works once the component is deleted. A component at 10, 20
// of size 100 x 30 gives "10, 20, 100, 30".
juce::String ComponentDebugger::ComponentBoundsPanel::boundsText() const
{
    return x.toString() + ", " + y.toString() + ", " + width.toString() + ", " + height.toString();
}

//==============================================================================
ComponentDebugger::ComponentTreeViewItem::ComponentTreeViewItem (Debugger& owner, juce::Component& c)
    : displayName (c.getName() + " [" + c.getComponentID() + "]")
    , className (typeid (c).name())
    , visible (c.isVisible())
    , numChildren (c.getNumChildComponents())
    , debugger (owner)
    , zeroSize (c.getWidth() == 0 || c.getHeight() == 0)
    , component (&c)
{
    // In a parent 100 wide, a child at x 90 of width 20 ends at 110 and counts as outside. Without
    // a parent the flag stays false.
    if (auto* parent = c.getParentComponent())
        outsideParent = !parent->getLocalBounds().contains (c.getBounds());

    for (auto* child : c.getChildren())
        addSubItem (new ComponentTreeViewItem (owner, *child));
}

bool ComponentDebugger::ComponentTreeViewItem::mightContainSubItems()
{
    return numChildren > 0;
}

juce::Colour ComponentDebugger::ComponentTreeViewItem::getRowColour() const
{
    // Zero size is tested first, so it wins when the component is also outside its parent.
    if (zeroSize)
        return juce::Colour (0xffff0000);

    if (outsideParent)
        return juce::Colour (0xffffff00);

    return juce::Colour (0x00ffffff);
}

juce::String ComponentDebugger::ComponentTreeViewItem::getRowText() const
{
    const auto* c = component.get();
    return className + " name=" + displayName + " bounds=" + (c != nullptr ? c->getBounds().toString() : juce::String ("Component Deleted"));
}

juce::Colour ComponentDebugger::ComponentTreeViewItem::getTextColour() const
{
    return visible ? juce::Colour (0xffd3d3d3) : juce::Colour (0xff555555);
}

void ComponentDebugger::ComponentTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    const auto colour = getRowColour();
    const auto area = juce::Rectangle<int> (0, 1, width, height - 1);

    // The fade runs from the row colour's own alpha to 40 percent at the bottom, so an ordinary
    // row goes from clear to faint white.
    g.setGradientFill (juce::ColourGradient (colour, 0.0f, 0.0f, colour.withAlpha (0.4f), 0.0f, (float) height, false));
    g.fillRoundedRectangle (area.toFloat(), 4.0f);

    juce::AttributedString text;
    text.append (getRowText(), juce::Font (14.0f), getTextColour());
    text.setJustification (juce::Justification::centredLeft);
    text.setWordWrap (juce::AttributedString::byWord);

    const auto textArea = area.reduced (4, 2).toFloat();
    juce::TextLayout layout;
    layout.createLayout (text, textArea.getWidth());
    layout.draw (g, textArea);
}

void ComponentDebugger::ComponentTreeViewItem::itemSelectionChanged (bool isNowSelected)
{
    auto* c = component.get();

    // Deselecting a row keeps the last frame and bounds in place.
    if (!isNowSelected || c == nullptr)
        return;

    debugger.highlight (*c);
    debugger.getBoundsPanel().showComponent (*c);
}

//==============================================================================
ComponentDebugger::Debugger::Highlighter::Highlighter()
{
    setInterceptsMouseClicks (false, false);
}

void ComponentDebugger::Debugger::Highlighter::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffff0000));
    g.drawRect (getLocalBounds(), 1);
}

ComponentDebugger::Debugger::Debugger (juce::Component& rootToInspect)
    : boundsPanel (std::make_unique<ComponentBoundsPanel>())
    , root (&rootToInspect)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto* button : {&refreshButton, &copyBoundsButton, &hideHighlightButton})
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    addAndMakeVisible (treeView);
    addAndMakeVisible (boundsPanel->getComponent());
    rebuildTree();
    setSize (420, 500);
}

ComponentDebugger::Debugger::~Debugger()
{
    highlighter.reset();
    // The view does not own its root item, so it has to let go of the rows before they are
    // deleted.
    treeView.setRootItem (nullptr);
    rootItem.reset();
}

void ComponentDebugger::Debugger::highlight (juce::Component& c)
{
    highlighter.reset();

    if (root == nullptr)
        return;

    highlighter = std::make_unique<Highlighter>();
    // Converts the component's area through its parents into root coordinates: at 10, 10 inside a
    // container at 50, 20, the frame lands at 60, 30. It is placed once and does not follow later
    // moves.
    highlighter->setBounds (root->getLocalArea (&c, c.getLocalBounds()));
    root->addAndMakeVisible (*highlighter);
}

void ComponentDebugger::Debugger::hideHighlight()
{
    highlighter.reset();
}

void ComponentDebugger::Debugger::rebuildTree()
{
    if (root == nullptr)
        return;

    auto fresh = std::make_unique<ComponentTreeViewItem> (*this, *root);
    // The view switches to the new rows while the old ones still exist; the assignment below then
    // deletes those.
    treeView.setRootItem (fresh.get());
    rootItem = std::move (fresh);
}

void ComponentDebugger::Debugger::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (0xff555555));
    g.fillRect (0, 26, getWidth(), 20);
}

void ComponentDebugger::Debugger::resized()
{
    refreshButton.setBounds (5, 2, 100, 20);
    copyBoundsButton.setBounds (110, 2, 100, 20);
    hideHighlightButton.setBounds (215, 2, 100, 20);
    // At a height of 500 the tree spans 29 to 385 and the bounds panel starts at 390.
    treeView.setBounds (0, 29, getWidth(), getHeight() - 144);
    boundsPanel->getComponent().setBounds (0, getHeight() - 110, getWidth(), 110);
}

void ComponentDebugger::Debugger::buttonClicked (juce::Button* button)
{
    if (button == &refreshButton)
    {
        rebuildTree();
    }
    else if (button == &copyBoundsButton)
    {
        // The clipboard belongs to the display: without one there is nothing to put it on.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            juce::SystemClipboard::copyTextToClipboard (boundsPanel->boundsText());
    }
    else if (button == &hideHighlightButton)
    {
        hideHighlight();
    }
}
} // namespace vesk
