#include "LibraryBrowserTestSupport.h"

#include <ArtworkTable.h>

namespace library_browser::test
{
BrowserRig::BrowserRig()
{
    processor = std::make_unique<vesk::test::ToolkitTestProcessor> (log, nullptr);
    services = std::make_unique<vesk::test::EditorServices> (*processor);
}

MessageLog::MessageLog (vesk::MessageRouter& routerToUse)
    : router (routerToUse)
    , handler (routerToUse)
{
}

void MessageLog::watch (const juce::String& address)
{
    handler.addHandler (address, [this, address] (const vesk::Msg& m)
                        { entries.add (address + "=" + m.value.toString()); });
}

void MessageLog::watch (int id, const juce::String& label)
{
    handler.addHandler (id, [this, label] (const vesk::Msg& m)
                        { entries.add (label + "=" + m.value.toString()); });
}

BrowserFolders::BrowserFolders()
    : root (temp.get().getChildFile ("Sonaplex Libraries"))
    , thumbnails (temp.get().getChildFile ("Thumbnails"))
    , customList (temp.get().getChildFile ("Thumbnails/Custom/CustomThumbnailPathList.txt"))
{
    root.createDirectory();
    thumbnails.createDirectory();
}

void BrowserFolders::makeLibraries (const juce::StringArray& names) const
{
    for (const auto& name : names)
    {
        const auto folder = root.getChildFile (name);
        folder.createDirectory();
        folder.getChildFile ("NewSamplesPath.txt").replaceWithText ("");
    }
}

void BrowserFolders::writeThumbnails() const
{
    for (const auto& row : sonaplex::artwork::getArtworkRows())
        if (row.group == "thumbnails")
            sonaplex::artwork::writeArtwork (row, thumbnails);
}

juce::StringArray tileTexts (const LibraryList& list)
{
    juce::StringArray texts;
    for (int i = 0; i < list.getNumTiles(); ++i)
        texts.add (list.getTile (i)->getButtonText());
    return texts;
}

juce::StringArray withShop (juce::StringArray texts)
{
    texts.add (LibraryList::shopTileText);
    return texts;
}

juce::StringArray visibleTileTexts (const LibraryList& list)
{
    juce::StringArray texts;
    for (int i = 0; i < list.getNumTiles(); ++i)
        if (list.getTile (i)->isVisible())
            texts.add (list.getTile (i)->getButtonText());
    return texts;
}

juce::Colour pixelOf (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

bool isNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
           && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}
} // namespace library_browser::test
