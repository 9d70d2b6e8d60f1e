/*
 * Defines the defaulted destructor out of line, so it is compiled here.
 */
#include "PathChooser.h"

namespace corpusmaker
{
PathChooser::~PathChooser() = default;
} // namespace corpusmaker
