#pragma once

namespace vesk
{
/** Registers the framework's own serialisable kinds with the factory, in this order:
    "audiosamplefile", "serializableimage", "SegSeqSequence". Idempotent; any thread. */
void registerBuiltInObjectTypes();
} // namespace vesk
