#include "ChildProcessPermit.h"

namespace sonaplex::platform
{
namespace
{
    thread_local int permitsOfThisThread = 0;
} // namespace

ChildProcessPermit::ChildProcessPermit() noexcept
{
    ++permitsOfThisThread;
}

ChildProcessPermit::~ChildProcessPermit()
{
    --permitsOfThisThread;
}

bool ChildProcessPermit::isGranted() noexcept
{
    return permitsOfThisThread > 0;
}
} // namespace sonaplex::platform
