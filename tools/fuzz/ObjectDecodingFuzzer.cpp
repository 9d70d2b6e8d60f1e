// Feeds arbitrary bytes to the decoding of the framework's stored objects: whole state trees
// through the decoding and encoding passes, and raw WAV, picture and base-64 data.
#include <vesk_core/objects/AudioSampleFile.h>
#include <vesk_core/objects/Base64Block.h>
#include <vesk_core/objects/BuiltInObjectTypes.h>
#include <vesk_core/objects/EnvSequence.h>
#include <vesk_core/objects/SerializableImage.h>
#include <vesk_core/serialisation/GarbageCollector.h>
#include <vesk_core/serialisation/ValueTreeSerialisation.h>
#include <vesk_core/utils/SystemErrorBuffer.h>

#include <cstddef>
#include <cstdint>

namespace
{
void decodeTree (const juce::String& xmlText)
{
    const auto xml = juce::parseXML (xmlText);

    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (!tree.isValid())
        return;

    if (vesk::deserializeValueTree (tree))
        vesk::serializeValueTree (tree).createXml();
}

void decodeWav (const juce::MemoryBlock& bytes)
{
    const juce::ReferenceCountedObjectPtr<vesk::AudioSampleFile> sample (new vesk::AudioSampleFile());

    if (sample->loadFromBase64Wav (vesk::Base64Block::encode (bytes), "fuzz.wav"))
        sample->toBase64Wav();
}

void decodePicture (const juce::MemoryBlock& bytes)
{
    juce::Image picture;
    vesk::loadImageFromMemory (picture, bytes.getData(), bytes.getSize());
}

void decodeBase64 (const juce::String& text)
{
    juce::MemoryBlock out;
    vesk::Base64Block::decode (text, 1 << 20, out);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const bool registered = (vesk::registerBuiltInObjectTypes(), true);
    juce::ignoreUnused (registered);

    if (size < 1)
        return 0;

    const juce::MemoryBlock rest (data + 1, size - 1);
    const auto* chars = reinterpret_cast<const char*> (data + 1);

    // juce::String requires valid UTF-8 (file readers check it before text reaches a tree).
    const auto isText = juce::CharPointer_UTF8::isValidString (chars, (int) (size - 1));
    const auto text = isText ? juce::String::fromUTF8 (chars, (int) (size - 1)) : juce::String();

    switch (data[0] % 4)
    {
        case 0:
            decodeTree (text);
            break;
        case 1:
            decodeWav (rest);
            break;
        case 2:
            decodePicture (rest);
            break;
        default:
            decodeBase64 (text);
            break;
    }

    // Objects made by decoding are freed here, as the message thread's sweep would.
    vesk::GarbageCollector::getInstance().sweep();

    auto* errors = vesk::SystemErrorBuffer::getInstance();
    while (errors->getNumRecords() > 0)
        errors->removeRecord (errors->getFirstRecord());

    return 0;
}
