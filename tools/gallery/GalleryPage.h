#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace sonaplex::gallery
{
/** One page of the gallery: an area's controls, laid out in a component of its own. */
struct GalleryPage
{
    /** The name given to --page. */
    juce::String name;
    /** Makes the page's component; the gallery sizes it to 1000 x 700. */
    std::function<std::unique_ptr<juce::Component>()> create;
};

/** Adds a page: a static GalleryPageRegistration in the page's own source. */
class GalleryPageRegistration
{
public:
    GalleryPageRegistration (const juce::String& name, std::function<std::unique_ptr<juce::Component>()> create);
};

/** Every page, in the order registered. */
const std::vector<GalleryPage>& getGalleryPages();

/** A caption drawn above a control, for the pages' layouts. */
void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> controlBounds);
} // namespace sonaplex::gallery
