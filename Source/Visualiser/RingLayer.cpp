/*
 * Turns a list of point values into a closed, flat ring of coloured triangles. The first buildMesh
 * fixes one unit direction per point; every build then scales those directions by the base, outer
 * and inner radius and emits four triangles between each point and the next. Style settings decide
 * how far a value moves the edges and whether weak points fade. The vertices stay in the layer
 * until the next build replaces them.
 */
#include "RingLayer.h"

#include <algorithm>
#include <cmath>

namespace
{
using Vec = Vec3;

struct Corner
{
    Vec position;
    juce::Colour colour;
    float fade;
};

void addTriangle (std::vector<Vertex>& out, const Corner& a, const Corner& b, const Corner& c)
{
    // The layer is flat in z, so either orientation of the normal lights it alike.
    const auto normal = (b.position - a.position).cross (c.position - a.position);

    for (const auto* corner : {&a, &b, &c})
    {
        const auto& colour = corner->colour;
        out.push_back ({{corner->position.x, corner->position.y, corner->position.z},
                        {normal.x, normal.y, normal.z},
                        {colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), (float) colour.getAlpha() / 255.0f * corner->fade},
                        {0.0f, 0.0f}});
    }
}
} // namespace

float Vec3::length() const noexcept
{
    return std::sqrt (x * x + y * y + z * z);
}

RingLayer::RingLayer (const Style& styleToUse)
    : style (styleToUse)
{
}

std::vector<RingLayer> RingLayer::makeVisualiserLayers()
{
    using C = juce::Colour;

    // point set, radius, depth, outer gain, inner gain, base, outer, inner, least extent, start angle, additive
    return {
        RingLayer ({0, 40.0f, -140.0f, 7.0f, 0.9f, C (0x46e65a01), C (0x05e65a01), C (0x00e65a01), 3.0f, 180.0f, true}),
        RingLayer ({1, 50.0f, -10.0f, 4.0f, 1.5f, C (0x46f50a05), C (0x05f50a05), C (0x00f50a05), 2.0f, 180.0f, true}),
        RingLayer ({2, 50.0f, 60.0f, 2.5f, 1.5f, C (0x46f0dc05), C (0x05f0dc05), C (0x00f0dc05), 2.0f, 270.0f, true}),
        RingLayer ({0, 40.0f, -140.0f, 2.0f, 0.9f, C (0xf0e85b01), C (0xc8e85b01), C (0xc8e85b01), 0.0f, 180.0f, false}),
        RingLayer ({1, 50.0f, -10.0f, 2.0f, 0.9f, C (0xf0ff0101), C (0xc8ff0101), C (0xc8ff0101), 0.0f, 180.0f, false}),
        RingLayer ({2, 50.0f, 60.0f, 1.5f, 0.9f, C (0xf0fff00b), C (0xc8fff00b), C (0xc8fff00b), 0.0f, 270.0f, false}),
    };
}

float RingLayer::getOuterRadius (float value) const noexcept
{
    // With radius 40, gain 7 and least extent 3, a value of 5 gives 40 + 35 = 75, while 0.2 gives
    // only 1.4 and is raised to 43.
    return style.radius + std::max (style.outerGain * value, style.minExtent);
}

float RingLayer::getInnerRadius (float value) const noexcept
{
    return style.radius - std::max (style.innerGain * value, style.minExtent);
}

float RingLayer::getFade (float value) const noexcept
{
    // Without a least extent the band narrows to nothing at 0, so its opacity falls along with it:
    // 0.15 draws at half strength, and 0.3 meets the full 1 without a jump. The tiny bound stands
    // in for an exact float comparison with 0.
    if (style.minExtent <= 0.000001f && value < 0.3f)
        return value / 0.3f;

    return 1.0f;
}

void RingLayer::buildDirections (int numPoints)
{
    const auto startRadians = style.startAngle / 360.0f * juce::MathConstants<float>::twoPi;
    directions.clear();
    directions.reserve ((size_t) numPoints);

    // An angle of 0 points up and 90 to the right; the points run anticlockwise from the start.
    for (int i = 0; i < numPoints; ++i)
    {
        // For a start of 180 degrees and four points, theta runs 180, 90, 0, -90: down, right, up,
        // left.
        const auto theta = startRadians - juce::MathConstants<float>::twoPi * (float) i / (float) numPoints;
        const Vec direction{std::sin (theta), std::cos (theta), 0.0f};
        directions.push_back (direction * (1.0f / direction.length()));
    }

    // Set only here, so later point sets must keep the first build's size for this count to match
    // the vertices; 120 points give 1440.
    drawCount = verticesPerPoint * numPoints;
    vertices.reserve ((size_t) drawCount);
}

void RingLayer::buildMesh (const std::vector<float>& values)
{
    const auto n = (int) values.size();

    // An empty first set leaves the directions empty, so the next build tries again with its own
    // size.
    if (directions.empty())
        buildDirections (n);

    vertices.clear();
    const auto points = std::min (n, (int) directions.size());

    for (int i = 0; i < points; ++i)
    {
        // The last point joins back to point 0, which closes the ring.
        const auto j = (i + 1) % points;
        const auto v = values[(size_t) i], w = values[(size_t) j];
        const auto di = directions[(size_t) i], dj = directions[(size_t) j];
        const Vec lift{0.0f, 0.0f, style.depth};
        const auto fadeI = getFade (v), fadeJ = getFade (w);

        // Both edges start from the same base corners, so the outer and inner halves meet without
        // a gap, and each corner carries its own point's fade for a gradual change along the ring.
        const Corner baseI{di * style.radius + lift, style.baseColour, fadeI};
        const Corner baseJ{dj * style.radius + lift, style.baseColour, fadeJ};
        const Corner outI{di * getOuterRadius (v) + lift, style.outerColour, fadeI};
        const Corner outJ{dj * getOuterRadius (w) + lift, style.outerColour, fadeJ};
        const Corner inI{di * getInnerRadius (v) + lift, style.innerColour, fadeI};
        const Corner inJ{dj * getInnerRadius (w) + lift, style.innerColour, fadeJ};

        // The first two triangles fill the outer half, split along outI to baseJ; the last two
        // fill the inner half, split along inI to baseJ.
        addTriangle (vertices, outI, baseJ, outJ);
        addTriangle (vertices, outI, baseI, baseJ);
        addTriangle (vertices, baseI, inI, baseJ);
        addTriangle (vertices, inI, inJ, baseJ);
    }
}
