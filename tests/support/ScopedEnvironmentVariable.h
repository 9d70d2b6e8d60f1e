/*
 * Saves the variable's old value on construction and puts it back on destruction, so objects
 * overlapping on one name must end in reverse order.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace sonaplex::test
{
/** Sets (or, given null, unsets) one environment variable, and restores it when it goes. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* nameIn, const char* value)
        : name (nameIn)
    {
        // Copied before the change, since setenv may invalidate getenv's pointer; an unset
        // variable leaves previous without a value, unlike an empty one.
        if (const auto* old = std::getenv (name))
            previous = old;
        if (value == nullptr)
            ::unsetenv (name);
        else
            ::setenv (name, value, 1);
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    // Not copied: the characters must outlive this object, as a literal's do.
    const char* name;
    std::optional<std::string> previous;

    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;
};
} // namespace sonaplex::test
