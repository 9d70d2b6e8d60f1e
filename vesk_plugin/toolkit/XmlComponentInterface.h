#pragma once

#include <vesk_plugin/toolkit/ObjConfig.h>
#include <vesk_plugin/ui/UiDefinition.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vesk
{
class ComponentDesigner;

/** The base of every control built from a definition object: it wraps the object in a
    UiDefinition, declares "visible", "enabled" and "name", and re-attaches its component whenever
    a property of the object's "gui" node changes. Message thread only. */
class XmlComponentInterface
{
public:
    /** Copies the config, wraps its node and declares the common attributes. */
    explicit XmlComponentInterface (const ObjConfig& config);

    /** Deletes the designer overlay, then frees the definition (which stops listening to "gui")
        and the config copy. */
    virtual ~XmlComponentInterface();

    /** The component this control drives. */
    virtual juce::Component* getComponent() = 0;

    /** Sets the control up from its definition; runs before every (re)attachment. */
    virtual void configure() = 0;

    /** (Re)attaches the component: leaves its parent, is configured, joins the end of the new
        parent's children (none when parent is null), takes the definition's placement and
        identity, then runs its store watchers (general ones, then value ones). */
    void attachTo (juce::Component* parent);

    /** Bounds, tooltip, name, component ID, enabled and visible from the definition, then a new
        designer overlay for the component in place of the previous one. Bounds that are not
        finite, or beyond the range a screen could use, are ignored. */
    void applyDefinition (juce::Component& component);

    /** The designer overlay made when the definition was last applied; null before. */
    ComponentDesigner* getDesigner() const noexcept { return designer.get(); }

    /** The definition of this control's object. */
    UiDefinition& getDefinition() noexcept { return definition; }

    /** The context this control was built with (its node and path set). */
    const ObjConfig& getConfig() const noexcept { return config; }

protected:
    ObjConfig config;
    UiDefinition definition;
    juce::String text;

private:
    std::unique_ptr<ComponentDesigner> designer;

    JUCE_DECLARE_NON_COPYABLE (XmlComponentInterface)
};
} // namespace vesk
