#pragma once

#include "ToolkitTestSupport.h"

#include <vesk_plugin/toolkit/XmlComponentBuilder.h>

namespace vesk::test
{
/** The controls of a test definition built under a 600 x 400 root by the real builder, with the
    editor's services over a real processor. */
struct BuiltControls
{
    explicit BuiltControls (std::function<void (Store&)> definition)
        : processor (log, std::move (definition))
        , services (processor)
    {
        root.setSize (600, 400);
        builder.build (processor.getStore(), services.config, root);
    }

    ~BuiltControls()
    {
        services.proxy.removeAllHandlers();
    }

    template <typename Control>
    Control* control (const juce::String& path) const
    {
        for (const auto& c : builder.getControls())
            if (c->getConfig().path == path)
                return dynamic_cast<Control*> (c.get());

        return nullptr;
    }

    /** The store's "current" node at a slash-separated path, created on the way. */
    juce::ValueTree current (const juce::String& path)
    {
        auto node = processor.getStore().getCurrent();

        for (const auto& part : juce::StringArray::fromTokens (path, "/", {}))
            node = node.getOrCreateChildWithName (part, nullptr);

        return node;
    }

    /** Sends a message with a value to an address through the processor's router. */
    void send (const juce::String& address, const juce::var& value)
    {
        auto& router = processor.getRouter();
        router.sendMessage (Msg{router.getMessageId (address), value});
    }

    EngineLog log;
    ToolkitTestProcessor processor;
    EditorServices services;
    juce::Component root;
    XmlComponentBuilder builder;
};

/** Binds an attribute of the object to a store property ("/current/a/b[prop]"). */
inline void bindAttribute (UiDefinition& object, const juce::String& attribute, const juce::String& binding)
{
    object.getObjectNode().getChildWithName ("attributes").getOrCreateChildWithName (attribute, nullptr).setProperty ("binding", binding, nullptr);
}

/** Sets a plain attribute on the object's "gui" node. */
inline void setGui (UiDefinition& object, const juce::String& attribute, const juce::var& value)
{
    object.getGuiNode().setProperty (attribute, value, nullptr);
}

/** Places the object. */
inline void place (UiDefinition& object, int x, int y, int w, int h)
{
    setGui (object, "x", x);
    setGui (object, "y", y);
    setGui (object, "w", w);
    setGui (object, "h", h);
}

/** Whether two colours match within a tolerance per channel. */
inline bool isNear (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace vesk::test
