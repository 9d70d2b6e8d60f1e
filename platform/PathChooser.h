#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace sonaplex::platform
{
/**
    Asks the user for a folder or a file. The programs use the desktop's choosers (NativePathChooser);
    tests inject the answers. Message thread only.

    One question is open at a time: a new one closes the one still open. A question ends once,
    in one of two ways: its answer (at once or later; an empty File means the user cancelled),
    or, when it is closed unanswered (a newer question, closeQuestion, a program that closes),
    its closed callback, called before the call that closed it returns. A question still open
    when the chooser goes ends in neither.
*/
class PathChooser
{
public:
    using Answer = std::function<void (const juce::File&)>;
    using Closed = std::function<void()>;

    virtual ~PathChooser();

    /** Asks for one existing folder. */
    void chooseFolder (const juce::String& title, const juce::File& startFolder, Answer answer, Closed closed = {});

    /** Asks for one existing file matching the wildcard. */
    void chooseFile (const juce::String& title, const juce::File& startFolder, const juce::String& wildcard, Answer answer, Closed closed = {});

    /** Closes the question still open, if any, unanswered; a later answer to it is ignored. */
    virtual void closeQuestion() = 0;

protected:
    struct Question
    {
        juce::String title;
        juce::File startFolder;
        juce::String wildcard;
        bool isFolder = false;
        Answer answer;
        Closed closed;
    };

    /** Opens the question, closing the one still open first. */
    virtual void ask (Question question) = 0;
};
} // namespace sonaplex::platform
