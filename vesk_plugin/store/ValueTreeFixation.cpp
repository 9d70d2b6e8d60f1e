#include "ValueTreeFixation.h"

namespace vesk
{
namespace
{
    Actions<void()>::Delivery deliveryFor (const ValueTreePath& path)
    {
        return path.getRoot().hasType (getCriticalThreadTreeType()) ? Actions<void()>::Delivery::immediate
                                                                    : Actions<void()>::Delivery::deferrable;
    }

    template <typename List>
    List makeList (Actions<void()>::Delivery d)
    {
        return List (d == Actions<void()>::Delivery::immediate ? List::Delivery::immediate : List::Delivery::deferrable);
    }
} // namespace

const juce::Identifier& getCriticalThreadTreeType()
{
    static const juce::Identifier type ("critical_thread_tree");
    return type;
}

bool replaceInParent (juce::ValueTree target, juce::ValueTree newTree, const std::function<void()>& completion)
{
    auto parent = target.getParent();

    if (!parent.isValid() || !newTree.isValid())
        return false;

    {
        const ScopedDeferral deferral;

        if (newTree != target)
        {
            if (auto oldParent = newTree.getParent(); oldParent.isValid())
                oldParent.removeChild (newTree, nullptr);

            parent.appendChild (newTree, nullptr);
            parent.removeChild (target, nullptr);
        }

        if (completion)
            completion();
    }

    return true;
}

ValueTreeFixation::Callbacks::Callbacks (Actions<void()>::Delivery delivery)
    : onChildAdded (makeList<decltype (onChildAdded)> (delivery))
    , onChildRemoved (makeList<decltype (onChildRemoved)> (delivery))
    , onChildOrderChanged (makeList<decltype (onChildOrderChanged)> (delivery))
    , onPropertyChanged (makeList<decltype (onPropertyChanged)> (delivery))
    , onParentChanged (delivery)
{
}

ValueTreeFixation::ValueTreeFixation()
    : callbacks (Actions<void()>::Delivery::deferrable)
{
}

ValueTreeFixation::ValueTreeFixation (const ValueTreePath& p)
    : path (p)
    , callbacks (deliveryFor (p))
{
    refresh();
}

ValueTreeFixation::~ValueTreeFixation()
{
    if (listening)
        node.removeListener (this);
}

void ValueTreeFixation::setNode (const juce::ValueTree& newNode)
{
    if (newNode.isValid())
    {
        // Assigning moves the registration along with the member.
        node = newNode;

        if (!listening)
        {
            node.addListener (this);
            listening = true;
        }

        return;
    }

    if (listening)
    {
        node.removeListener (this);
        listening = false;
    }

    node = juce::ValueTree();
}

void ValueTreeFixation::refresh()
{
    // The target property is not created: a void property would be saved as an empty text
    // and come back as "" rather than as missing.
    setNode (path.findOrCreate (false));
}

bool ValueTreeFixation::tryResolve()
{
    setNode (path.find());
    return node.isValid();
}

const juce::var& ValueTreeFixation::getProperty (const juce::Identifier& name) const
{
    return node.getProperty (name);
}

bool ValueTreeFixation::replaceNode (const juce::ValueTree& newTree, const std::function<void()>& completion)
{
    return replaceInParent (node, newTree, completion);
}

void ValueTreeFixation::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto target = path.getTargetProperty();

    if (target.isNull() || property == target)
        callbacks.onPropertyChanged.call (tree, property);
}

void ValueTreeFixation::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    callbacks.onChildAdded.call (parent, child);
}

void ValueTreeFixation::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    callbacks.onChildRemoved.call (parent, child);
}

void ValueTreeFixation::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    callbacks.onChildOrderChanged.call (parent);
}

void ValueTreeFixation::valueTreeParentChanged (juce::ValueTree&)
{
    // Follow the path at once, even while calls are held back, so later notifications of the
    // same swap already come from the new node.
    refresh();
    callbacks.onParentChanged.call();
}
} // namespace vesk
