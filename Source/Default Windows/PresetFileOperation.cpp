/*
 * Only binds the operation to its view, which must outlive it.
 */
#include "PresetFileOperation.h"

PresetFileOperation::PresetFileOperation (PresetManagerView& owner)
    : view (owner)
{
}

PresetFileOperation::~PresetFileOperation() = default;
