/*
 * Turns a definition tree into a matching tree of components. The walk calls buildObjectComponent
 * on entering an object and popParent on leaving it, so the top of the stack is the parent for
 * whatever comes next. The stack holds plain pointers, while the controls vector owns the objects
 * behind them.
 */
#include "XmlComponentBuilder.h"

#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/common/DefinitionWalk.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/toolkit/XmlComponentFactory.h>

#include <set>

namespace vesk
{
namespace
{
    // Unknown types are worth one line in the log, not one per object or per editor opening.
    bool isFirstReportOf (const juce::String& typeName)
    {
        // The set lives as long as the program, so the check is shared by all builders; insert
        // reports true the first time a name is added.
        static std::set<juce::String> reported;
        return reported.insert (typeName).second;
    }
} // namespace

XmlComponentBuilder::~XmlComponentBuilder()
{
    stack.clear();

    // A vector does not promise an order when clearing itself, so popping from the back makes sure
    // children go before the parents built ahead of them.
    while (!controls.empty())
        controls.pop_back();
}

void XmlComponentBuilder::build (Store& store, const ObjConfig& config, juce::Component& root)
{
    JUCE_ASSERT_MESSAGE_THREAD

    pushParent (root);
    walkObjects (
        store.getDefinition(),
        [this, &config] (const juce::String& path, juce::ValueTree node)
        { buildObjectComponent (*this, config, path, node); },
        [this] (const juce::String&, juce::ValueTree)
        { popParent(); });
    popParent();
}

void XmlComponentBuilder::pushParent (juce::Component& parent)
{
    stack.push_back (&parent);
}

void XmlComponentBuilder::popParent()
{
    jassert (!stack.empty());

    if (!stack.empty())
        stack.pop_back();
}

juce::Component* XmlComponentBuilder::getCurrentParent() const
{
    return stack.empty() ? nullptr : stack.back();
}

void buildObjectComponent (XmlComponentBuilder& builder, ObjConfig config, const juce::String& path, const juce::ValueTree& node)
{
    // config is this call's own copy, so setting the node and path does not affect other objects.
    config.node = node;
    config.path = path;

    auto* parent = builder.getCurrentParent();
    const auto typeName = node.getProperty ("type").toString();
    std::unique_ptr<XmlComponentInterface> control (createXmlComponent (typeName, config));
    auto* component = control != nullptr ? control->getComponent() : nullptr;

    if (component == nullptr)
    {
        if (isFirstReportOf (typeName))
            reportError (0, juce::String (__LINE__), __FILE__, control == nullptr ? "No component type \"" + typeName + "\" is registered (object " + path + ")" : "Component type \"" + typeName + "\" made no component (object " + path + ")");

        // Pushing the same parent again gives the later popParent an entry to remove; without it,
        // the enclosing object's entry would be lost.
        builder.stack.push_back (parent);
        return;
    }

    // Ownership moves into the builder before attaching, so control is empty from here on and the
    // new entry is reached through back().
    builder.controls.push_back (std::move (control));
    builder.controls.back()->attachTo (parent);
    builder.stack.push_back (component);
}
} // namespace vesk
