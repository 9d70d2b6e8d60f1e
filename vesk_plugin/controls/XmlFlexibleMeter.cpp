/*
 * Passes the level from each router message on to the meter; the handler is declared after the
 * meter, so it is destroyed first and cannot call a deleted meter.
 */
#include "XmlFlexibleMeter.h"

#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

namespace vesk
{
VESK_REGISTER_XML_COMPONENT (XmlFlexibleMeter, "flex_meter");

XmlFlexibleMeter::XmlFlexibleMeter (ObjConfig& configToUse)
    : XmlComponentInterface (configToUse)
    , meter (std::make_unique<FlexibleMeter>())
    , handler (*config.router)
{
    handler.addHandler (levelAddress, [this] (const Msg& m)
                        { meter->setInputLevel ((float) (double) m.value); });
}

XmlFlexibleMeter::~XmlFlexibleMeter() = default;
} // namespace vesk
