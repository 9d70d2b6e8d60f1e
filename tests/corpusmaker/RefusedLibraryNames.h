#pragma once

#include <corpusmaker/engine/BuildMessages.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace corpusmaker::test
{
/** A library name the builder refuses before it builds anything, and the message that says why. */
struct RefusedLibraryName
{
    const char* what;
    juce::String name;
    juce::String message;
};

/** Every kind of name the plug-in would not list, or that names no library folder of its own. */
inline std::vector<RefusedLibraryName> refusedLibraryNames()
{
    const auto tooLong = [] (const juce::String& name)
    { return BuildMessages::nameTooLong + juce::String (" (this one has ") + juce::String (name.getNumBytesAsUTF8()) + ")"; };
    const auto letters201 = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 100) + "x";
    const auto ascii220 = juce::String::repeatedString ("x", 220);
    return {
        {"hidden", ".Hidden", BuildMessages::nameStartsWithDot},
        {"a tab", "Tab\tName", BuildMessages::nameHasControlCharacter},
        {"a line break", "Line\nName", BuildMessages::nameHasControlCharacter},
        {"a delete character", "Del\x7fName", BuildMessages::nameHasControlCharacter},
        {"220 bytes", ascii220, tooLong (ascii220)},
        {"201 bytes of letters", letters201, tooLong (letters201)},
        {"the parent", "..", BuildMessages::nameIsDots},
        {"the root", ".", BuildMessages::nameIsDots},
        {"a slash", "Sibling/inner", BuildMessages::nameHasSeparator},
        {"a backslash", "a\\b", BuildMessages::nameHasSeparator},
        {"a home folder", "~", BuildMessages::nameStartsWithTilde},
        {"someone's home folder", "~root", BuildMessages::nameStartsWithTilde},
        {"the builder's own folder", ".replaced", "\".replaced\"" + juce::String (BuildMessages::nameIsBuildersOwn)},
        {"blank", "   ", BuildMessages::noNameGiven},
    };
}
} // namespace corpusmaker::test
