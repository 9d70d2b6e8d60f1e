#include "FftwPlanLock.h"

namespace corpusmaker
{
std::mutex& getFftwPlanLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace corpusmaker
