#include "PathChooser.h"

namespace sonaplex::platform
{
PathChooser::~PathChooser() = default;
} // namespace sonaplex::platform
