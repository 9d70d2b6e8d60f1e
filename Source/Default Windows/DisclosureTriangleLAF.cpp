#include "DisclosureTriangleLAF.h"

#include <vesk_plugin/ui/EmbeddedAssets.h>

namespace
{
juce::Image loadArtwork (const char* fileName)
{
    int size = 0;
    const auto* data = vesk::EmbeddedAssets::getArtwork (fileName, size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}
} // namespace

DisclosureTriangleLAF::DisclosureTriangleLAF()
    : closedTriangle (loadArtwork ("preset_tree_closed_triangle_27x29.png"))
    , openTriangle (loadArtwork ("preset_tree_open_triangle_27x28.png"))
{
}

DisclosureTriangleLAF::~DisclosureTriangleLAF() = default;

void DisclosureTriangleLAF::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour, bool isOpen, bool)
{
    const auto& image = isOpen ? openTriangle : closedTriangle;

    if (!image.isValid() || g.getClipBounds().isEmpty())
        return;

    const auto width = (int) (area.getWidth() + 8.0f);
    const auto height = (int) (area.getHeight() - (isOpen ? 8.0f : 7.0f));

    if (width <= 0 || height <= 0)
        return;

    const auto x = (int) (area.getX() - (isOpen ? 1.5f : 1.0f));
    const auto y = (int) (area.getY() + 5.0f);

    const juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (x, y);
    g.drawImage (image, 0, 0, width, height, 0, 0, image.getWidth(), image.getHeight());
}
