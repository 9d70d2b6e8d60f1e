/*
 * Checks a name against a fixed order of rules and stops at the first one broken, which
 * checkLibraryName turns into a text for the user.
 */
#include "LibraryNameRule.h"

namespace sonaplex::platform
{
LibraryNameProblem findLibraryNameProblem (const juce::String& name)
{
    // The trim is for this test alone; the later ones see the name with its spaces.
    if (name.trim().isEmpty())
        return LibraryNameProblem::empty;

    if (name.startsWithChar ('.'))
        return LibraryNameProblem::leadingDot;

    if (name.containsAnyOf ("/\\"))
        return LibraryNameProblem::separator;

    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return LibraryNameProblem::controlCharacter;

    // "/a" never gets here, as the separator test has already returned; "~a" does.
    if (juce::File::isAbsolutePath (name) || name.startsWithChar ('~'))
        return LibraryNameProblem::path;

    // Counts bytes, not characters: 100 letters of two bytes each make 200 and pass, 101 make 202
    // and fail.
    if (name.getNumBytesAsUTF8() > static_cast<size_t> (maxLibraryNameBytes))
        return LibraryNameProblem::tooLong;

    return LibraryNameProblem::none;
}

juce::Result checkLibraryName (const juce::String& name)
{
    switch (findLibraryNameProblem (name))
    {
        case LibraryNameProblem::none:
            return juce::Result::ok();
        case LibraryNameProblem::empty:
            return juce::Result::fail ("Please enter a name.");
        case LibraryNameProblem::leadingDot:
            return juce::Result::fail ("A name may not begin with a full stop.");
        case LibraryNameProblem::separator:
            return juce::Result::fail ("A name may not contain \"/\" or \"\\\".");
        case LibraryNameProblem::controlCharacter:
            return juce::Result::fail ("A name may not contain control characters.");
        case LibraryNameProblem::path:
            return juce::Result::fail ("A name may not be a path.");
        case LibraryNameProblem::tooLong:
            return juce::Result::fail ("The name is too long.");
    }
    // Reached only by a value outside the enum, since each named one returns in the switch.
    return juce::Result::fail ("The name is too long.");
}
} // namespace sonaplex::platform
