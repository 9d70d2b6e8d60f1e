/*
 * Wraps one object node of a user-interface tree and works through its child nodes. Plain values
 * sit on the gui node, while the attributes node can hold, per attribute, a binding: text that
 * names a property elsewhere in the same tree. Bound access turns that text into a path from the
 * root, resolves it to a node, then reads, writes, refers to or watches the property. The root and
 * the child nodes are looked up once, at construction, so the object must hang in its tree by
 * then. A property change on gui runs the change actions.
 */
#include "UiDefinition.h"

#include <vesk_plugin/interthread/ParameterRepresentation.h>
#include <vesk_plugin/ui/ParameterBindings.h>

namespace vesk
{
namespace
{
    // Bounds, visibility, tooltip and component_id live on the gui node; binding, param_id and the
    // range values live on an attribute's own node under attributes. The names are the stored
    // format, so changing one here stops existing definitions from being read.
    const juce::Identifier objectType ("object");
    const juce::Identifier attributesType ("attributes");
    const juce::Identifier childrenType ("children");
    const juce::Identifier guiType ("gui");
    const juce::Identifier nameKey ("name");
    const juce::Identifier typeKey ("type");
    const juce::Identifier componentIdKey ("component_id");
    const juce::Identifier tooltipKey ("tooltip");
    const juce::Identifier boundsKey ("bounds");
    const juce::Identifier visibleKey ("visible");
    const juce::Identifier bindingKey ("binding");
    const juce::Identifier paramIdKey ("param_id");
    const juce::Identifier defaultValueKey ("defaultvalue");
    const juce::Identifier skewKey ("skew");
    const juce::Identifier maxKey ("max");
    const juce::Identifier minKey ("min");
    const juce::Identifier xKey ("x");
    const juce::Identifier yKey ("y");
    const juce::Identifier wKey ("w");
    const juce::Identifier hKey ("h");

    juce::ValueTree topmostAncestor (juce::ValueTree node)
    {
        // A node without a parent is its own topmost ancestor.
        while (node.getParent().isValid())
            node = node.getParent();

        return node;
    }
} // namespace

UiDefinition::UiDefinition (const juce::ValueTree& objectNode)
{
    attachToTrees (objectNode);
}

UiDefinition::UiDefinition (juce::ValueTree parent, const juce::String& name, const juce::String& type)
{
    parentNode = parent;

    juce::ValueTree node (objectType);
    // The node joins its parent before attachToTrees runs; otherwise the climb to the topmost
    // ancestor would stop at the node itself and binding paths would start there.
    parent.appendChild (node, nullptr);
    node.setProperty (nameKey, name, nullptr);
    node.appendChild (juce::ValueTree (attributesType), nullptr);
    node.appendChild (juce::ValueTree (childrenType), nullptr);
    node.appendChild (juce::ValueTree (guiType), nullptr);

    attachToTrees (node);
    // The gui member refers to a node only once attachToTrees has run. The name doubles as the
    // first component_id, which setComponentId can change without touching the name.
    gui.setProperty (nameKey, name, nullptr);
    object.setProperty (typeKey, type, nullptr);
    gui.setProperty (componentIdKey, name, nullptr);
}

UiDefinition::UiDefinition (juce::ValueTree parent, const juce::String& name, const juce::String& type, const juce::String& boundsExpression)
    : UiDefinition (parent, name, type)
{
    // The stored text is what the parsed rectangle prints, which need not match the passed text
    // character for character.
    setBounds (juce::RelativeRectangle (boundsExpression));
}

UiDefinition::~UiDefinition()
{
    gui.removeListener (this);
}

void UiDefinition::attachToTrees (const juce::ValueTree& objectNode)
{
    object = objectNode;
    gui = object.getChildWithName (guiType);
    attributes = object.getChildWithName (attributesType);
    children = object.getChildWithName (childrenType);
    root = topmostAncestor (object);
    // Added after gui has been assigned: JUCE ties a listener to this ValueTree object rather than
    // to the node, so copies handed out by getGuiNode don't carry it.
    gui.addListener (this);
}

juce::String UiDefinition::getType() const
{
    return object.getProperty (typeKey).toString();
}
juce::String UiDefinition::getName() const
{
    return object.getProperty (nameKey).toString();
}
juce::String UiDefinition::getComponentId() const
{
    return gui.getProperty (componentIdKey).toString();
}
void UiDefinition::setComponentId (const juce::String& id)
{
    gui.setProperty (componentIdKey, id, nullptr);
}
juce::String UiDefinition::getTooltip() const
{
    return gui.getProperty (tooltipKey).toString();
}
bool UiDefinition::hasAbsoluteBounds() const
{
    return gui.hasProperty (xKey);
}
bool UiDefinition::hasBoundsExpression() const
{
    return gui.hasProperty (boundsKey);
}

juce::Rectangle<int> UiDefinition::getAbsoluteBounds() const
{
    // A definition can hold anything: text, NaN, numbers past int's range. Converting those with
    // a cast is undefined; they read as 0 (or the nearest usable value), sizes never negative.
    constexpr double limit = 1.0e6;
    // Fractions are cut towards zero. The text " 12.7 " gives 12, 3e9 gives 1000000, NaN gives 0,
    // and a width of -5 is raised to its lowest value, 0.
    const auto coordinate = [this] (const juce::Identifier& key, double lowest)
    {
        const auto& value = gui.getProperty (key);
        const auto number = value.isString() ? value.toString().trim().getDoubleValue() : (value.isVoid() ? 0.0 : (double) value);
        return std::isfinite (number) ? (int) juce::jlimit (lowest, limit, number) : 0;
    };

    return {coordinate (xKey, -limit), coordinate (yKey, -limit), coordinate (wKey, 0.0), coordinate (hKey, 0.0)};
}

juce::RelativeRectangle UiDefinition::getRelativeBounds() const
{
    return juce::RelativeRectangle (gui.getProperty (boundsKey).toString());
}

void UiDefinition::setBounds (const juce::RelativeRectangle& bounds)
{
    // The absolute keys must go, since hasAbsoluteBounds would still answer true while "x" is
    // there. Each key actually removed runs the change actions, so an action can run before the
    // new expression is stored.
    for (const auto& key : {xKey, yKey, wKey, hKey})
        gui.removeProperty (key, nullptr);

    gui.setProperty (boundsKey, bounds.toString(), nullptr);
}

void UiDefinition::hide()
{
    const auto& current = gui.getProperty (visibleKey);

    // An absent value, an int 0 or the text "false" is not a bool and gets replaced; a stored
    // false is left alone, so hiding twice doesn't notify twice.
    if (!(current.isBool() && !(bool) current))
        gui.setProperty (visibleKey, false, nullptr);
}

void UiDefinition::declareAttribute (const juce::String& name, const juce::var& defaultValue, const juce::String& description)
{
    declarations[name] = {name, defaultValue, description};
}

juce::var UiDefinition::getProperty (const juce::String& attribute) const
{
    // An empty string can't form a juce::Identifier, so it is turned away before the lookup.
    if (attribute.isEmpty())
        return {};

    // Presence decides, not content: a gui property that holds void still wins over the declared
    // default.
    if (gui.hasProperty (attribute))
        return gui.getProperty (attribute);

    const auto it = declarations.find (attribute);
    return it != declarations.end() ? it->second.defaultValue : juce::var();
}

juce::ValueTree UiDefinition::getAttributeNode (const juce::String& attribute) const
{
    return attribute.isEmpty() ? juce::ValueTree() : attributes.getChildWithName (attribute);
}

juce::String UiDefinition::getBinding (const juce::String& attribute) const
{
    return getAttributeNode (attribute).getProperty (bindingKey).toString();
}

int UiDefinition::getParamId (const juce::String& attribute)
{
    if (attribute.isEmpty() || !attributes.isValid())
        return -1;

    // Creating the node here doesn't run the change actions, because attributes is a sibling of
    // gui and the listener covers only gui and what lies below it.
    const auto node = attributes.getOrCreateChildWithName (attribute, nullptr);
    return node.hasProperty (paramIdKey) ? (int) node.getProperty (paramIdKey) : -1;
}

ValueTreePath UiDefinition::getBindingPath (const juce::String& attribute) const
{
    return ValueTreePath (root, getBinding (attribute));
}

bool UiDefinition::bindValue (juce::Value& value, const juce::String& attribute) const
{
    const auto path = getBindingPath (attribute);

    if (!path.isAbsolute())
        return false;

    // Resolving comes before the property check, so a binding that names no property can add nodes
    // even though the result is false.
    auto node = path.findOrCreate (false);

    if (path.getTargetProperty().isNull() || !node.isValid())
        return false;

    // From here on the Value shares the store property: setting it writes to the store, and store
    // changes reach its listeners.
    value.referTo (node.getPropertyAsValue (path.getTargetProperty(), nullptr));
    return true;
}

bool UiDefinition::isBound (const juce::String& attribute) const
{
    juce::Value probe;
    // Asks by really binding a throwaway Value, so missing nodes on the path can be created by the
    // question alone.
    return bindValue (probe, attribute);
}

juce::var UiDefinition::getBoundValue (const juce::String& attribute) const
{
    const auto path = getBindingPath (attribute);

    if (!path.isAbsolute() || path.getTargetProperty().isNull())
        return {};

    // When the path can't be resolved the node is invalid, and an invalid ValueTree answers void.
    return path.findOrCreate (false).getProperty (path.getTargetProperty());
}

void UiDefinition::setBoundValue (const juce::String& attribute, const juce::var& value)
{
    const auto path = getBindingPath (attribute);

    if (!path.isAbsolute() || path.getTargetProperty().isNull())
        return;

    auto node = path.findOrCreate (false);

    if (node.isValid())
        node.setProperty (path.getTargetProperty(), value, nullptr);
}

juce::ValueTree UiDefinition::getBoundTree (const juce::String& attribute) const
{
    const auto path = getBindingPath (attribute);
    return path.isAbsolute() ? path.findOrCreate (false) : juce::ValueTree();
}

bool UiDefinition::onBoundValueChange (const juce::String& attribute, std::function<void (const juce::var&)> callback)
{
    // Only an empty binding is sorted out here; any other path goes to the watcher list, whose
    // answer is returned.
    if (getBinding (attribute).isEmpty())
        return false;

    return watchers.add (getBindingPath (attribute), std::move (callback));
}

void UiDefinition::bindToParameter (int n, const juce::String& attribute, const juce::String& parameterName, float minimum, float maximum, float defaultValue, float skew)
{
    if (attribute.isEmpty() || !attributes.isValid())
        return;

    auto node = attributes.getOrCreateChildWithName (attribute, nullptr);
    // For n = 7 the binding reads "/current/params/7/value[value]". Binding the attribute again
    // overwrites these properties on the same node.
    node.setProperty (bindingKey, "/current/params/" + juce::String (n) + "/value[value]", nullptr);
    node.setProperty (defaultValueKey, (double) defaultValue, nullptr);
    node.setProperty (skewKey, (double) skew, nullptr);
    node.setProperty (maxKey, (double) maximum, nullptr);
    node.setProperty (minKey, (double) minimum, nullptr);
    node.setProperty (paramIdKey, n, nullptr);

    // Reference counted: the pointer keeps the object alive through this call, and the var stored
    // as "info" below shares it and keeps it afterwards.
    ParameterRepresentation::Ptr representation (new ParameterRepresentation (n, parameterName));
    representation->setRange (minimum, maximum, defaultValue, skew);

    // Slot 7 uses parameter_info/7. Binding the slot again reuses that node and puts the new
    // object in place of the old one.
    root.getOrCreateChildWithName ("parameter_info", nullptr)
        .getOrCreateChildWithName (juce::String (n), nullptr)
        .setProperty ("info", juce::var (representation.get()), nullptr);

    writeParameterMetadata (root, *representation);
}

void UiDefinition::pushModDestination (int n)
{
    // The same key names both the gui value and the binding. For n = 3, "mod_3_destination" is
    // read from gui, or from its declared default when gui has none, and written to the store.
    setBoundValue (modDestinationKey (n), getProperty (modDestinationKey (n)));
}

void UiDefinition::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    // Runs for any property of gui or a node below it, whichever it was. An action that changes a
    // gui property comes back in here; the nesting ends once a write leaves the value as it was,
    // since ValueTree then sends nothing.
    runChangeActions();
}

juce::String modAmountKey (int n)
{
    return "mod_" + juce::String (n) + "_amount";
}
juce::String modDestinationKey (int n)
{
    return "mod_" + juce::String (n) + "_destination";
}
juce::String modSourceKey (int n)
{
    return "mod_" + juce::String (n) + "_source";
}
} // namespace vesk
