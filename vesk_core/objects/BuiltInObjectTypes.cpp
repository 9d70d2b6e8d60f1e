#include "BuiltInObjectTypes.h"

#include "AudioSampleFile.h"
#include "EnvSequence.h"
#include "SerializableImage.h"

#include <vesk_core/serialisation/SerializableFactory.h>

namespace vesk
{
void registerBuiltInObjectTypes()
{
    auto& factory = SerializableFactory::getInstance();
    factory.registerType (AudioSampleFile::typeName, &AudioSampleFile::fromValueTree);
    factory.registerType (SerializableImage::typeName, &SerializableImage::fromValueTree);
    factory.registerType (EnvSequence::Sequence::typeName, &EnvSequence::Sequence::fromValueTree);
}

namespace
{
    // Registers while the module loads, before any plug-in instance exists, whenever this
    // file is linked in; callers that need the kinds call registerBuiltInObjectTypes as well.
    const bool registeredAtLoad = (registerBuiltInObjectTypes(), true);
} // namespace
} // namespace vesk
