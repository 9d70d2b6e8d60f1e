/*
 * Both kinds of request become one Question passed to the virtual ask, so a subclass handles
 * folders and files in one place.
 */
#include "PathChooser.h"

namespace sonaplex::platform
{
PathChooser::~PathChooser() = default;

void PathChooser::chooseFolder (const juce::String& title, const juce::File& startFolder, Answer answer, Closed closed)
{
    // The values must keep the order of Question's fields; true sets isFolder.
    ask ({title, startFolder, "*", true, std::move (answer), std::move (closed)});
}

void PathChooser::chooseFile (const juce::String& title, const juce::File& startFolder, const juce::String& wildcard, Answer answer, Closed closed)
{
    ask ({title, startFolder, wildcard, false, std::move (answer), std::move (closed)});
}
} // namespace sonaplex::platform
