#include "SystemErrorBuffer.h"

namespace vesk
{
namespace
{
    juce::CriticalSection& getCreationLock()
    {
        // Never destroyed: a thread may still report while the process's statics go.
        static juce::CriticalSection* const lock = new juce::CriticalSection();
        return *lock;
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
