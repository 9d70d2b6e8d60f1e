#include "XmlComponentInterface.h"

#include "ComponentDesigner.h"

namespace vesk
{
namespace
{
    // No screen is this large: anything beyond is a broken definition, not a layout.
    constexpr double coordinateLimit = 1.0e6;

    bool isUsable (juce::Rectangle<float> r)
    {
        for (const auto v : {r.getX(), r.getY(), r.getRight(), r.getBottom()})
            if (!std::isfinite (v) || std::abs (v) > coordinateLimit)
                return false;

        return r.getWidth() >= 0.0f && r.getHeight() >= 0.0f;
    }

    // JUCE parses a bounds text without reporting errors, and evaluating what a syntax error
    // leaves behind crashes: each of the four coordinates is parsed here first, as JUCE does.
    bool isWellFormedBoundsText (const juce::String& text)
    {
        auto p = text.getCharPointer();

        for (int i = 0; i < 4; ++i)
        {
            juce::String error;
            juce::Expression::parse (p, error);

            if (error.isNotEmpty())
                return false;

            p.incrementToEndOfWhitespace();

            if (i < 3 && *p == ',')
                ++p;
        }

        return p.isEmpty();
    }

    void applyBoundsExpression (juce::Component& component, const juce::String& text)
    {
        if (!isWellFormedBoundsText (text))
        {
            component.setPositioner (nullptr);
            return;
        }

        // Resolved once against the real parent first: JUCE would place the component at whatever
        // a NaN or a huge value converts to.
        const juce::RelativeRectangle bounds (text);
        juce::RelativeCoordinatePositionerBase::ComponentScope scope (component);

        if (!isUsable (bounds.resolve (&scope)))
        {
            component.setPositioner (nullptr);
            return;
        }

        bounds.applyToComponent (component);
    }
} // namespace

XmlComponentInterface::XmlComponentInterface (const ObjConfig& configToUse)
    : config (configToUse)
    , definition (config.node)
{
    definition.declareAttribute ("visible", true, "Is component visible");
    definition.declareAttribute ("enabled", true, "Is component enabled");
    definition.declareAttribute ("name", "Unnamed", "Gui label or name of component");

    definition.addChangeAction (this, [this]
                                {
                                    auto* component = getComponent();
                                    attachTo (component != nullptr ? component->getParentComponent() : nullptr); });
}

XmlComponentInterface::~XmlComponentInterface()
{
    designer.reset();
    definition.removeChangeActions (this);
}

void XmlComponentInterface::attachTo (juce::Component* parent)
{
    auto* component = getComponent();

    if (component == nullptr)
        return;

    if (auto* current = component->getParentComponent())
        current->removeChildComponent (component);

    configure();

    if (parent != nullptr)
        parent->addChildComponent (component);

    applyDefinition (*component);
    definition.getWatchers().runChangeActions();
}

void XmlComponentInterface::applyDefinition (juce::Component& component)
{
    if (definition.hasAbsoluteBounds())
    {
        component.setPositioner (nullptr);
        component.setBounds (definition.getAbsoluteBounds());
    }
    else if (definition.hasBoundsExpression())
    {
        applyBoundsExpression (component, definition.getGuiNode().getProperty ("bounds").toString());
    }

    if (auto* tooltipClient = dynamic_cast<juce::SettableTooltipClient*> (&component))
        tooltipClient->setTooltip (definition.getTooltip());

    component.setName (definition.getName());
    component.setComponentID (definition.getComponentId());
    component.setEnabled ((bool) definition.getProperty ("enabled"));
    component.setVisible ((bool) definition.getProperty ("visible"));

    // A fresh overlay starts with editing off, whatever the previous one was doing.
    auto fresh = std::make_unique<ComponentDesigner> (component, *this, config.router);
    designer = std::move (fresh);
}
} // namespace vesk
