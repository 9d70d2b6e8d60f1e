#include "GarbageCollectedObject.h"

#include "GarbageCollector.h"

namespace vesk
{
GarbageCollectedObject::GarbageCollectedObject()
{
    GarbageCollector::getInstance().add (this);
}
} // namespace vesk
