#include "SystemErrorBuffer.h"

namespace vesk
{
namespace
{
    juce::CriticalSection& getCreationLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    SystemErrorBuffer* instance = nullptr;
    bool isBeingCreated = false;
} // namespace

SystemErrorBuffer* SystemErrorBuffer::getInstance()
{
    const juce::ScopedLock sl (getCreationLock());

    if (instance == nullptr && !isBeingCreated)
    {
        isBeingCreated = true;
        instance = new SystemErrorBuffer(); // owned by JUCE's DeletedAtShutdown list
        isBeingCreated = false;
    }

    return instance;
}

SystemErrorBuffer::~SystemErrorBuffer()
{
    const juce::ScopedLock sl (getCreationLock());

    if (instance == this)
        instance = nullptr;
}
} // namespace vesk
