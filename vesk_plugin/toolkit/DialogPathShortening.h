#pragma once

#include <vesk_plugin/toolkit/DialogPathFolders.h>

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace vesk
{
/** The paths of one dialog text, shortened together as DialogTextLayout describes: each becomes
    the lines it is shown on, every line within its width. Message thread (fonts are measured). */
class DialogPathShortening
{
public:
    /** A path, the font it is drawn in and the width each of its lines may take. */
    struct Request
    {
        juce::String path;
        juce::Font font;
        float lineWidth = 0.0f;
    };

    /** What stands for the names left out of a path, and for the characters cut out of a name. */
    static constexpr const char* ellipsis = "...";

    /** Takes the paths of one text and the folders they keep readable. */
    DialogPathShortening (const std::vector<Request>& requests, const DialogPathFolders& folders);

    /** Each path as the lines it is shown on, in the order given: one line when it fits whole or
        shortened, more only when the names it keeps do not fit on one. */
    std::vector<juce::StringArray> shorten();

    /** The name cut in one place to at most maxWidth in the font, the ellipsis in the gap; its
        digits stay whole while anything else can give. */
    static juce::String cutName (const juce::String& name, const juce::Font& font, float maxWidth);

private:
    struct Node
    {
        juce::String name;
        int parent = -1, depth = 0;
        std::set<int> children;
        bool isKept = true, mustStay = false;
    };

    struct Path
    {
        juce::String original, root, trailing;
        std::vector<int> chain;
        juce::Font font;
        float lineWidth = 0.0f;
        int maxLines = 1;
        bool fits = true;
    };

    void add (const Request& request, const DialogPathFolders& folders, const juce::StringArray& home);
    void cutNamesWiderThanALine();
    juce::StringArray parts (const Path& path) const;
    juce::StringArray lines (const Path& path) const;
    bool fitsNow (const Path& path) const;
    void leaveOutUntilTheyFit();
    void bringBack (bool fromTheEnd);

    std::vector<Node> nodes;
    std::vector<Path> paths;
    std::map<std::pair<int, juce::String>, int> index;
    std::set<int> firstNames;
    std::vector<int> leftOut;

    JUCE_DECLARE_NON_COPYABLE (DialogPathShortening)
};
} // namespace vesk
