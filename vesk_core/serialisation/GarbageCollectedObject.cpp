/*
 * Ties each object's lifetime to the collector's list: construction adds it, destruction removes
 * it.
 */
#include "GarbageCollectedObject.h"

#include "GarbageCollector.h"

namespace vesk
{
GarbageCollectedObject::GarbageCollectedObject()
{
    GarbageCollector::getInstance().add (this);
}

GarbageCollectedObject::~GarbageCollectedObject()
{
    GarbageCollector::forget (this);
}
} // namespace vesk
