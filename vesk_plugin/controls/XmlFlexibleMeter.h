#pragma once

#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/toolkit/FlexibleMeter.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <memory>

namespace vesk
{
/** Type "flex_meter": one level meter with its own read-out, fed by "notify/flex_meter_level". */
class XmlFlexibleMeter : public XmlComponentInterface
{
public:
    /** The address that carries the level (a number, linear). */
    static constexpr const char* levelAddress = "notify/flex_meter_level";

    explicit XmlFlexibleMeter (ObjConfig& config);
    ~XmlFlexibleMeter() override;

    juce::Component* getComponent() override { return meter.get(); }
    void configure() override {}

    FlexibleMeter& getMeter() noexcept { return *meter; }

private:
    std::unique_ptr<FlexibleMeter> meter;
    AutoMessageHandler<MessageRouterProxy> handler;

    JUCE_DECLARE_NON_COPYABLE (XmlFlexibleMeter)
};
} // namespace vesk
