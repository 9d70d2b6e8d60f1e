#pragma once

namespace sonaplex::test
{
/** How long a test waits at most for an event (a window mapped, a file written, a job done, a
    block rendered, a thread stopped): long enough for a loaded machine ten times slower than a
    developer's. Every wait ends as soon as its event comes, so the limit costs nothing. */
constexpr int waitLimitMs = 60000;
} // namespace sonaplex::test
