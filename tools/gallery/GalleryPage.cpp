/*
 * Keeps the list that static registrations fill before the application starts, hands it out for
 * the search by page name, and draws the pages' captions.
 */
#include "GalleryPage.h"

namespace sonaplex::gallery
{
namespace
{
    std::vector<GalleryPage>& pages()
    {
        // Built on first use, so registrations in other source files can run in any order.
        static std::vector<GalleryPage> all;
        return all;
    }
} // namespace

GalleryPageRegistration::GalleryPageRegistration (const juce::String& name, std::function<std::unique_ptr<juce::Component>()> create)
{
    pages().push_back ({name, std::move (create)});
}

const std::vector<GalleryPage>& getGalleryPages()
{
    return pages();
}

void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> controlBounds)
{
    g.setColour (juce::Colour (0xffa0a0a0));
    g.setFont (12.0f);
    g.drawText (text, controlBounds.getX() - 20, controlBounds.getY() - 18, controlBounds.getWidth() + 40, 16, juce::Justification::centred, true);
}
} // namespace sonaplex::gallery
