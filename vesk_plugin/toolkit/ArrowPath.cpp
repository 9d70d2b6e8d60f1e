/*
 * Builds a triangle from the midpoint of one edge of a rectangle and the two corners of the
 * opposite edge.
 */
#include "ArrowPath.h"

namespace vesk
{
juce::Path makeArrowPath (int direction, float x, float y, float w, float h)
{
    juce::Path path;

    switch (direction)
    {
        case 0:
            // The tip comes first, then the base: a 10 by 6 area at the origin gives (5, 0), (0,
            // 6) and (10, 6).
            path.addTriangle (x + w / 2, y, x, y + h, x + w, y + h);
            break;
        case 1:
            path.addTriangle (x + w / 2, y + h, x, y, x + w, y);
            break;
        case 2:
            path.addTriangle (x, y + h / 2, x + w, y, x + w, y + h);
            break;
        case 3:
            path.addTriangle (x + w, y + h / 2, x, y, x, y + h);
            break;
        default:
            break;
    }

    return path;
}

juce::Path makeArrowPath (int direction, juce::Rectangle<float> area)
{
    return makeArrowPath (direction, area.getX(), area.getY(), area.getWidth(), area.getHeight());
}
} // namespace vesk
