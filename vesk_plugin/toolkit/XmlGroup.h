#pragma once

#include <vesk_plugin/toolkit/XmlComponentInterface.h>

namespace vesk
{
/** Type "group": a transparent component that only holds and places its children; clicks on its
    empty parts reach what lies beneath. */
class XmlGroup : public juce::Component,
                 public XmlComponentInterface
{
public:
    /** An empty group. */
    explicit XmlGroup (ObjConfig& config);

    juce::Component* getComponent() override { return this; }
    void configure() override {}
};
} // namespace vesk
