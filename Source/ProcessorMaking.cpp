#include "ProcessorMaking.h"

#include <utility>

namespace sonaplex
{
namespace
{
    thread_local ProcessorMaking* current = nullptr;
} // namespace

ProcessorMaking::ProcessorMaking (std::function<void()> atProcessorStart, std::function<void()> atProcessorMade)
    : atStart (std::move (atProcessorStart))
    , atMade (std::move (atProcessorMade))
    , outer (current)
{
    current = this;
}

ProcessorMaking::~ProcessorMaking()
{
    current = outer;
}

void ProcessorMaking::processorStarts()
{
    if (current != nullptr)
        if (auto step = std::exchange (current->atStart, nullptr))
            step();
}

void ProcessorMaking::processorMade()
{
    if (current != nullptr)
        if (auto step = std::exchange (current->atMade, nullptr))
            step();
}
} // namespace sonaplex
