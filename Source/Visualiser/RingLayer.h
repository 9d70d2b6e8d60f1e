#pragma once

#include "Vertex.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** A point or direction in the visualiser's space. */
struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vec3 operator+ (Vec3 o) const noexcept { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator- (Vec3 o) const noexcept { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator* (float s) const noexcept { return {x * s, y * s, z * s}; }
    /** The cross product. */
    Vec3 cross (Vec3 o) const noexcept { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float length() const noexcept;
};

/** One of the visualiser's flat rings: a base circle whose outer edge a point's value pushes out
    and whose inner edge it pulls in, coloured from the base to either edge. The mesh is 12
    vertices (four triangles) per point, rebuilt from the point set every frame. No OpenGL: the
    drawer uploads the vertices. Rendering thread. */
class RingLayer
{
public:
    /** What distinguishes one layer from another. */
    struct Style
    {
        int pointSet = 0;
        float radius = 0.0f;
        float depth = 0.0f;
        float outerGain = 0.0f;
        float innerGain = 0.0f;
        juce::Colour baseColour, outerColour, innerColour;
        /** Least distance of either edge from the base circle; 0 fades points below 0.3 out. */
        float minExtent = 0.0f;
        /** Angle of point 0 in degrees. */
        float startAngle = 0.0f;
        /** Blends onto what is drawn (destination alpha) instead of over it. */
        bool isAdditive = false;
    };

    /** Vertices per point. */
    static constexpr int verticesPerPoint = 12;

    explicit RingLayer (const Style& style);

    /** The visualiser's six layers: three faint additive glows (input, output, spectrum), then
        the three bright bands drawn over them. */
    static std::vector<RingLayer> makeVisualiserLayers();

    /** Rebuilds the vertices from the values of a point set; the point directions are made on
        the first build, for that build's number of points. */
    void buildMesh (const std::vector<float>& values);

    /** The outer edge's distance from the centre for a value. */
    float getOuterRadius (float value) const noexcept;

    /** The inner edge's distance from the centre for a value. */
    float getInnerRadius (float value) const noexcept;

    /** How opaque a point of this value is drawn: 1, or value / 0.3 below 0.3 on fading layers. */
    float getFade (float value) const noexcept;

    const Style& getStyle() const noexcept { return style; }
    const std::vector<Vertex>& getVertices() const noexcept { return vertices; }
    const std::vector<Vec3>& getDirections() const noexcept { return directions; }

    /** Vertices to draw: 12 per point of the first build; 0 before it. */
    int getDrawCount() const noexcept { return drawCount; }

private:
    void buildDirections (int numPoints);

    Style style;
    std::vector<Vec3> directions;
    std::vector<Vertex> vertices;
    int drawCount = 0;
};
