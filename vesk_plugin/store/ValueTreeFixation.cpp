#include "ValueTreeFixation.h"

#include <algorithm>
#include <utility>
#include <vector>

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

    // What a copy's link knows of one shared listener: the path in the live tree.
    struct LinkedPath
    {
        ValueTreePath livePath;
    };

    // Kept on the copy's root as a property, so a path rooted there reaches it. Fixations may be
    // built on the audio thread before it runs (as tests and start-up do), hence the lock; it is
    // never taken while notifications run.
    struct CopyLink : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<CopyLink>;

        explicit CopyLink (const juce::ValueTree& live)
            : liveRoot (live)
        {
        }

        const juce::ValueTree liveRoot;
        juce::CriticalSection lock;
        std::vector<std::pair<juce::String, std::weak_ptr<LinkedPath>>> paths;
    };

    const juce::Identifier& getLinkProperty()
    {
        static const juce::Identifier name ("live_tree_link");
        return name;
    }

    CopyLink::Ptr findLink (const ValueTreePath& path)
    {
        const auto& root = path.getRoot();

        if (!root.hasType (getCriticalThreadTreeType()))
            return nullptr;

        return dynamic_cast<CopyLink*> (root.getProperty (getLinkProperty()).getObject());
    }

    // Steps that resolve alike; target properties play no part in resolution.
    juce::String resolutionKey (const ValueTreePath& path)
    {
        juce::String key (path.isAbsolute() ? "/" : "");

        for (const auto& e : path.getElements())
            key << e.type.toString() << '{' << e.index << '}' << e.predicateProperty.toString() << '='
                << (e.hasPredicate() ? "'" + e.predicateValue.toString() + "'" : juce::String ("-")) << '/';

        return key;
    }
} // namespace

// The one tree listener of every fixation on one path of a linked copy. JUCE copies a node's
// list of listening trees on every notification when it holds more than one, which allocates
// on the audio thread; fanning out here keeps that list at one entry.
struct ValueTreeFixation::SharedNode final : public LinkedPath, private juce::ValueTree::Listener
{
    explicit SharedNode (const ValueTreePath& copyPath)
        : path (copyPath)
    {
    }

    ~SharedNode() override
    {
        *alive = false;

        if (listening)
            node.removeListener (this);
    }

    void resolve (bool create)
    {
        const auto found = create ? path.findOrCreate (false) : path.find();

        if (found.isValid())
        {
            node = found; // moves the registration along

            if (!listening)
            {
                node.addListener (this);
                listening = true;
            }
        }
        else
        {
            if (listening)
                node.removeListener (this);

            listening = false;
            node = juce::ValueTree();
        }

        // Members hold the node without listening through it, so assigning only counts.
        for (auto* member : members)
            member->node = node;
    }

    // Calls each member in order; copes with members (or this) going away in a callback.
    template <typename Call>
    void forEachMember (Call&& call)
    {
        const auto stillAlive = alive;

        for (size_t i = 0; i < members.size();)
        {
            auto* const member = members[i];
            call (*member);

            if (!*stillAlive)
                return;

            if (i < members.size() && members[i] == member)
                ++i;
        }
    }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        forEachMember ([&] (ValueTreeFixation& m)
                       { m.valueTreePropertyChanged (tree, property); });
    }

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        forEachMember ([&] (ValueTreeFixation& m)
                       { m.valueTreeChildAdded (parent, child); });
    }

    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override
    {
        forEachMember ([&] (ValueTreeFixation& m)
                       { m.valueTreeChildRemoved (parent, child, index); });
    }

    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override
    {
        forEachMember ([&] (ValueTreeFixation& m)
                       { m.valueTreeChildOrderChanged (parent, oldIndex, newIndex); });
    }

    void valueTreeParentChanged (juce::ValueTree& tree) override
    {
        // Every copy already holds the watched paths; creating here would allocate.
        resolve (false);

        forEachMember ([&] (ValueTreeFixation& m)
                       { m.valueTreeParentChanged (tree); });
    }

    const ValueTreePath path;
    juce::ValueTree node;
    bool listening = false;

    // Sized on the message thread when a fixation joins or leaves; only read while notifying.
    std::vector<ValueTreeFixation*> members;
    const std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

void linkCopyToLiveTree (juce::ValueTree copyRoot, const juce::ValueTree& liveRoot)
{
    jassert (copyRoot.hasType (getCriticalThreadTreeType()));
    copyRoot.setProperty (getLinkProperty(), new CopyLink (liveRoot), nullptr);
}

void createWatchedPathsInLiveTree (const juce::ValueTree& copyRoot)
{
    const CopyLink::Ptr link = dynamic_cast<CopyLink*> (copyRoot.getProperty (getLinkProperty()).getObject());

    if (link == nullptr)
        return;

    std::vector<ValueTreePath> livePaths;

    {
        const juce::ScopedLock guard (link->lock);
        auto& paths = link->paths;

        for (auto i = paths.begin(); i != paths.end();)
        {
            if (const auto entry = i->second.lock())
            {
                livePaths.push_back (entry->livePath);
                ++i;
            }
            else
            {
                i = paths.erase (i);
            }
        }
    }

    // Outside the lock: creating nodes notifies watchers, which may build fixations.
    for (const auto& p : livePaths)
        p.findOrCreate (false);
}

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
    if (const auto link = findLink (path))
    {
        const auto key = resolutionKey (path);

        {
            const juce::ScopedLock guard (link->lock);

            for (const auto& [k, entry] : link->paths)
                if (k == key)
                    if (const auto existing = entry.lock())
                        shared = std::static_pointer_cast<SharedNode> (existing);

            if (shared == nullptr)
            {
                shared = std::make_shared<SharedNode> (path);
                shared->livePath = path.withRoot (link->liveRoot);
                link->paths.emplace_back (key, shared);
            }
        }

        // Watching a path creates it, in the live tree too, so every later copy holds it. Off the
        // message thread the live tree is not ours; the next copy creates it there instead.
        if (ActionsQueue::isOnMessageThread())
            shared->livePath.findOrCreate (false);

        shared->members.push_back (this);
    }

    refresh();
}

ValueTreeFixation::~ValueTreeFixation()
{
    if (shared != nullptr)
    {
        auto& members = shared->members;
        members.erase (std::remove (members.begin(), members.end(), this), members.end());
        return;
    }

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
    if (shared != nullptr)
    {
        shared->resolve (true);
        return;
    }

    // The target property is not created: a void property would be saved as an empty text
    // and come back as "" rather than as missing.
    setNode (path.findOrCreate (false));
}

bool ValueTreeFixation::tryResolve()
{
    if (shared != nullptr)
        shared->resolve (false);
    else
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
    // same swap already come from the new node. A shared listener has already followed it.
    if (shared == nullptr)
        refresh();

    callbacks.onParentChanged.call();
}
} // namespace vesk
