#pragma once

#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <memory>
#include <vector>

namespace vesk
{
class Store;

/** Builds the controls of a store's definition under a root component and owns them: objects
    are created parent first, siblings in tree order, each attached to the component of its
    nearest enclosing built object (or the root). Message thread only. */
class XmlComponentBuilder
{
public:
    XmlComponentBuilder() = default;

    /** Deletes the controls, the last built first. */
    ~XmlComponentBuilder();

    /** Builds every object of the store's "definition" under root. */
    void build (Store& store, const ObjConfig& config, juce::Component& root);

    /** Makes root the component that top-level objects attach to. */
    void pushParent (juce::Component& parent);

    /** The leave step of an object: its component stops being the parent of what follows. */
    void popParent();

    /** The component new objects attach to; null when nothing was pushed. */
    juce::Component* getCurrentParent() const;

    /** How many parents are stacked (the root counts). */
    int getStackDepth() const noexcept { return (int) stack.size(); }

    /** The built controls in creation order. */
    const std::vector<std::unique_ptr<XmlComponentInterface>>& getControls() const noexcept { return controls; }

private:
    friend void buildObjectComponent (XmlComponentBuilder&, ObjConfig, const juce::String&, const juce::ValueTree&);

    std::vector<std::unique_ptr<XmlComponentInterface>> controls;
    std::vector<juce::Component*> stack;

    JUCE_DECLARE_NON_COPYABLE (XmlComponentBuilder)
};

/** The enter step of the definition walk for one object: creates the control named by the node's
    "type" with the config (its node and path set), keeps it in the builder, attaches its
    component to the current parent and makes it the parent of what follows. A type without a
    factory builds nothing (reported once per type name, in the log only): the current parent
    stays the parent of the object's children, and the stack stays balanced for its leave step. */
void buildObjectComponent (XmlComponentBuilder& builder, ObjConfig config, const juce::String& path, const juce::ValueTree& node);
} // namespace vesk
