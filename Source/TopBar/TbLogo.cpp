#include "TbLogo.h"

#include "XmlTopBar.h"

#include <vesk_plugin/ui/EmbeddedAssets.h>

namespace
{
juce::Image loadArtwork (const juce::String& fileName)
{
    int size = 0;
    const auto* data = vesk::EmbeddedAssets::getArtwork (fileName, size);
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}
} // namespace

TbLogo::TbLogo (XmlTopBar& barToUse)
    : TbItem (barToUse, TopBarStyle::logoItem, "Logo", [&barToUse]
              { barToUse.openHomePage(); })
    , mark (loadArtwork ("top_bar_logo_mark_25x30.png"))
    , wordmark (loadArtwork ("top_bar_wordmark_90x11.png"))
{
}

void TbLogo::paintButton (juce::Graphics& g, bool, bool)
{
    paintPlainFrame (g);

    const auto w = (float) getWidth(), h = (float) getHeight();
    g.drawImage (mark, {6.2f, 1.0f, 16.0f, h - 2.0f}, juce::RectanglePlacement::stretchToFit);
    g.drawImage (wordmark, {w - 8.0f - 90.0f, (h - 11.0f) * 0.5f, 90.0f, 11.0f}, juce::RectanglePlacement::stretchToFit);
}
