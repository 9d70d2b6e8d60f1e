#pragma once

#include <ToolkitTestSupport.h>

#include <Source/LibraryBrowser/LibraryList.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_core/messaging/MessageRouter.h>

#include <memory>
#include <vector>

namespace juce
{
/** Readable failures: the texts joined by "|". */
inline void PrintTo (const StringArray& texts, std::ostream* os)
{
    *os << "{" << texts.joinIntoString ("|") << "}";
}
} // namespace juce

namespace library_browser::test
{
/** A real processor on the framework's base with the editor's services: the router and store a
    browser component is built with. */
struct BrowserRig
{
    BrowserRig();

    vesk::test::EngineLog log;
    std::unique_ptr<vesk::test::ToolkitTestProcessor> processor;
    std::unique_ptr<vesk::test::EditorServices> services;

    vesk::ObjConfig& config() { return services->config; }
    vesk::MessageRouter& router() { return processor->getRouter(); }
    vesk::Store& store() { return processor->getStore(); }
};

/** Records, in order, the messages sent on the addresses and ids it is told to watch. */
class MessageLog
{
public:
    explicit MessageLog (vesk::MessageRouter& router);

    void watch (const juce::String& address);
    void watch (int id, const juce::String& label);

    /** "label=value" per message, oldest first. */
    juce::StringArray entries;

private:
    vesk::MessageRouter& router;
    vesk::AutoMessageHandler<vesk::MessageRouter> handler;
};

/** A libraries root, thumbnails folder and custom thumbnail list under a fresh temporary folder. */
struct BrowserFolders
{
    BrowserFolders();

    /** Creates a library folder of each name (with a marker file inside). */
    void makeLibraries (const juce::StringArray& names) const;

    /** Writes every thumbnail the artwork generator draws for the thumbnails folder. */
    void writeThumbnails() const;

    LibraryList::Folders folders() const { return {root, thumbnails, customList}; }

    sonaplex::test::ScopedTempFolder temp;
    juce::File root, thumbnails, customList;
};

/** Every tile's text, in order. */
juce::StringArray tileTexts (const LibraryList& list);

/** The texts followed by the shop tile's. */
juce::StringArray withShop (juce::StringArray texts);

/** Only the visible tiles' texts, in order. */
juce::StringArray visibleTileTexts (const LibraryList& list);

/** The pixel of the component painted into an image of its size. */
juce::Colour pixelOf (const juce::Image& image, int x, int y);

/** Whether two colours differ by at most tolerance in each channel. */
bool isNear (juce::Colour a, juce::Colour b, int tolerance = 2);
} // namespace library_browser::test
