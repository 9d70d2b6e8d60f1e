#pragma once

#include <functional>

namespace sonaplex
{
/** A module entry point's making of an instance, on the thread the host called it on: what the
    entry point holds for the making it lets go of in two steps, as the processor's construction
    begins and once it has ended (the plug-in's entry, createPluginFilter, says when). A making
    that makes no processor lets go of nothing here: the entry point lets go as it returns. One
    per making, on the making's thread, for the length of the host's call. */
class ProcessorMaking
{
public:
    ProcessorMaking (std::function<void()> atProcessorStart, std::function<void()> atProcessorMade);
    ~ProcessorMaking();

    ProcessorMaking (const ProcessorMaking&) = delete;
    ProcessorMaking& operator= (const ProcessorMaking&) = delete;

    /** The processor's construction begins on this thread: the making's first step, once, if a
        making goes on on this thread. */
    static void processorStarts();

    /** The processor's construction has ended on this thread: the making's second step, once. */
    static void processorMade();

private:
    std::function<void()> atStart, atMade;
    ProcessorMaking* const outer;
};
} // namespace sonaplex
