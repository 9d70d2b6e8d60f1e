/*
 * Registers XmlGroup as "group" at load and lets mouse clicks reach just its children.
 */
#include "XmlGroup.h"

#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

namespace vesk
{
VESK_REGISTER_XML_COMPONENT (XmlGroup, "group");

XmlGroup::XmlGroup (ObjConfig& configToUse)
    : XmlComponentInterface (configToUse)
{
    setInterceptsMouseClicks (false, true);
}
} // namespace vesk
