/*
 * Builds the default debugging text from the object's dynamic type, whose name's spelling is
 * implementation-defined.
 */
#include "Serializable.h"

#include <typeinfo>

namespace vesk
{
juce::String Serializable::getDescription() const
{
    return "{" + juce::String (typeid (*this).name()) + "}";
}
} // namespace vesk
