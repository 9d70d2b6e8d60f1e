#pragma once

#include <vesk_plugin/toolkit/XmlComponentInterface.h>

namespace vesk
{
/** Type "plugin_background": the editor's background, a dark vertical gradient with shaded
    edges and two fine lines 5.5 pixels from the top and the bottom. */
class XmlPluginBackground : public juce::Component,
                            public XmlComponentInterface
{
public:
    explicit XmlPluginBackground (ObjConfig& config);

    juce::Component* getComponent() override { return this; }
    void configure() override {}
    void paint (juce::Graphics&) override;
};
} // namespace vesk
