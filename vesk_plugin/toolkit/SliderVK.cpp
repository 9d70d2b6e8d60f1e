#include "SliderVK.h"

namespace vesk
{
SliderVK::~SliderVK() = default;
} // namespace vesk
