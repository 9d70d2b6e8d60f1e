#include "EnvSequenceGroove.h"

#include "VarNumbers.h"

#include <cmath>

namespace vesk::EnvSequence
{
Groove Groove::fromValueTree (const juce::ValueTree& node)
{
    Groove g;
    g.handle = node.getProperty ("handle").toString();
    g.description = node.getProperty ("description").toString();
    g.divisions = VarNumbers::toInt (node.getProperty ("divisions"));
    g.swing = VarNumbers::toDouble (node.getProperty ("swing"));
    g.computeLengths();
    return g;
}

void Groove::writeTo (juce::ValueTree& node) const
{
    node.setProperty ("handle", handle, nullptr);
    node.setProperty ("divisions", divisions, nullptr);
    node.setProperty ("description", description, nullptr);
    node.setProperty ("swing", swing, nullptr);
}

void Groove::computeLengths() noexcept
{
    // A groove read without divisions (0) would divide by zero; the stored values are kept
    // as read, only the derived lengths fall back to the default.
    if (divisions <= 0)
    {
        oddLength = evenLength = 0.25;
        return;
    }

    const auto division = 4.0 / divisions;
    oddLength = (1.0 - swing) * 2.0 * division;
    evenLength = swing * 2.0 * division;

    if (!std::isfinite (oddLength) || !std::isfinite (evenLength))
        oddLength = evenLength = 0.25;
}
} // namespace vesk::EnvSequence
