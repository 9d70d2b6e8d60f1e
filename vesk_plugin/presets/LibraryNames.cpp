#include "LibraryNames.h"

namespace vesk
{
juce::Result checkLibraryName (const juce::String& name)
{
    if (name.trim().isEmpty())
        return juce::Result::fail ("Please enter a name.");

    if (name == "." || name == ".." || name.startsWithChar ('.'))
        return juce::Result::fail ("A name may not begin with a full stop.");

    if (name.containsAnyOf ("/\\"))
        return juce::Result::fail ("A name may not contain \"/\" or \"\\\".");

    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return juce::Result::fail ("A name may not contain control characters.");

    if (juce::File::isAbsolutePath (name) || name.startsWithChar ('~'))
        return juce::Result::fail ("A name may not be a path.");

    // Leaves room for the extension within the usual 255-byte file-name limit.
    if (name.getNumBytesAsUTF8() > 200)
        return juce::Result::fail ("The name is too long.");

    return juce::Result::ok();
}
} // namespace vesk
