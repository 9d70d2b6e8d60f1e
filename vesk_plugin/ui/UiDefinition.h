#pragma once

#include <vesk_plugin/store/TreeWatcherList.h>
#include <vesk_plugin/ui/ChangeActionProvider.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace vesk
{
/** A view over (or the builder of) one "object" node of the user-interface definition: its
    placement, plain attributes on "gui", bindings of attributes to store properties, and the
    change actions run whenever a "gui" property changes. Message thread only. */
class UiDefinition : private juce::ValueTree::Listener,
                     public ChangeActionProvider
{
public:
    /** One declared attribute: its default and a description. */
    struct AttributeDeclaration
    {
        juce::String name;
        juce::var defaultValue;
        juce::String description;
    };

    /** A view over an existing "object" node. */
    explicit UiDefinition (const juce::ValueTree& objectNode);

    /** Creates a new object (with "attributes", "children", "gui") under the parent node. */
    UiDefinition (juce::ValueTree parent, const juce::String& name, const juce::String& type);

    /** Creates a new object and gives it a bounds expression. */
    UiDefinition (juce::ValueTree parent, const juce::String& name, const juce::String& type, const juce::String& boundsExpression);

    /** Stops listening; the tree nodes stay. */
    ~UiDefinition() override;

    /** The "object" node. */
    juce::ValueTree getObjectNode() const { return object; }
    /** The "gui" node. */
    juce::ValueTree getGuiNode() const { return gui; }
    /** The "children" node. */
    juce::ValueTree getChildrenNode() const { return children; }
    /** The topmost ancestor of the object (the store root for the store's definition). */
    juce::ValueTree getRoot() const { return root; }

    /** The object's "type". */
    juce::String getType() const;
    /** The object's "name". */
    juce::String getName() const;
    /** "gui" "component_id". */
    juce::String getComponentId() const;
    /** Sets "gui" "component_id". */
    void setComponentId (const juce::String& id);
    /** "gui" "tooltip". */
    juce::String getTooltip() const;
    /** Whether "gui" has "x". */
    bool hasAbsoluteBounds() const;
    /** "x", "y", "w", "h" as ints: 0 when absent, not a number or infinite; text is read as a
        number; limited to +-1e6, sizes to 0..1e6. */
    juce::Rectangle<int> getAbsoluteBounds() const;
    /** Whether "gui" has "bounds". */
    bool hasBoundsExpression() const;
    /** The bounds expression parsed. */
    juce::RelativeRectangle getRelativeBounds() const;
    /** Removes "x", "y", "w", "h" and stores the expression's text as "bounds". */
    void setBounds (const juce::RelativeRectangle& bounds);
    /** Sets "visible" to false unless it already holds the bool false. */
    void hide();

    /** Records (or replaces) an attribute declaration. */
    void declareAttribute (const juce::String& name, const juce::var& defaultValue, const juce::String& description);
    /** The declarations, ordered by name. */
    const std::map<juce::String, AttributeDeclaration>& getDeclarations() const noexcept { return declarations; }
    /** The "gui" value of the attribute, else its declared default, else void. */
    juce::var getProperty (const juce::String& attribute) const;

    /** The attribute's child of "attributes" (invalid when absent; nothing created). */
    juce::ValueTree getAttributeNode (const juce::String& attribute) const;
    /** The attribute's "binding" text (empty when none). */
    juce::String getBinding (const juce::String& attribute) const;
    /** The attribute's "param_id", -1 when absent (the attribute's node is created when missing). */
    int getParamId (const juce::String& attribute);

    /** Makes the Value refer to the bound store property; false when the binding is empty, not
        absolute, names no property, or can't be resolved. Creates missing nodes, not the property. */
    bool bindValue (juce::Value& value, const juce::String& attribute) const;
    /** Whether bindValue would succeed. */
    bool isBound (const juce::String& attribute) const;
    /** The bound property's value; void when unbound. */
    juce::var getBoundValue (const juce::String& attribute) const;
    /** Writes the bound property; nothing when unbound. */
    void setBoundValue (const juce::String& attribute, const juce::var& value);
    /** The store node the binding reaches (created on the way); invalid when unresolvable. */
    juce::ValueTree getBoundTree (const juce::String& attribute) const;
    /** Watches the bound property; false (nothing added) when unbound or unresolvable. */
    bool onBoundValueChange (const juce::String& attribute, std::function<void (const juce::var&)> callback);
    /** Binds the attribute to host parameter slot n and writes the slot's nodes (see writeParameterMetadata). */
    void bindToParameter (int n, const juce::String& attribute, const juce::String& parameterName, float minimum, float maximum, float defaultValue, float skew);
    /** Writes the value of the modulation-destination attribute of slot n into its binding. */
    void pushModDestination (int n);

    /** The store watchers of this object. */
    TreeWatcherList& getWatchers() noexcept { return watchers; }

private:
    void attachToTrees (const juce::ValueTree& objectNode);
    ValueTreePath getBindingPath (const juce::String& attribute) const;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    juce::ValueTree gui, children, attributes, parentNode, object, root;
    std::map<juce::String, AttributeDeclaration> declarations;
    TreeWatcherList watchers;

    JUCE_DECLARE_NON_COPYABLE (UiDefinition)
};

/** "mod_" + n + "_amount". */
juce::String modAmountKey (int n);
/** "mod_" + n + "_destination". */
juce::String modDestinationKey (int n);
/** "mod_" + n + "_source". */
juce::String modSourceKey (int n);
} // namespace vesk
