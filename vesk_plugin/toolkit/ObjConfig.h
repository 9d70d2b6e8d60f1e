#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vesk
{
class AudioStreamListenerManager;
class ConfigurationTargetList;
class MessageRouterProxy;
class Store;
class TolvaneProcessor;

/** What every definition-built control is constructed with: the editor's services and, per
    control, its object node and path. A copy shares the node and the services. The services are
    links the editor keeps alive for as long as its controls live; a control must cope with any of
    them absent (null) only where its own documentation says so. */
struct ObjConfig
{
    /** Always "ObjConfig". */
    juce::String name{"ObjConfig"};
    /** The editor's proxy over the processor's message router. */
    MessageRouterProxy* router = nullptr;
    /** The control's "object" node; empty in the editor's master copy. */
    juce::ValueTree node;
    /** The processor's store. */
    Store* store = nullptr;
    /** The control's object path ("a/b"); empty in the master copy. */
    juce::String path;
    /** The plug-in's processor. */
    TolvaneProcessor* processor = nullptr;
    /** The processor's configuration targets. */
    ConfigurationTargetList* targets = nullptr;
    /** The editor's subscriptions to the processor's audio streams. */
    AudioStreamListenerManager* streams = nullptr;
};
} // namespace vesk
