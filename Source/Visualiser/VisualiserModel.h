#pragma once

#include "PointSets.h"
#include "RingLayer.h"
#include "SampleRing.h"

#include <vector>

/** Everything the visualiser draws, without OpenGL: the ring of recent sample pairs that the
    message thread fills, the point sets and their smoothing, and the six ring layers whose
    meshes are rebuilt every frame. The layers belong to one OpenGL context and are made and
    dropped with it; the ring and the smoothed sets outlive contexts.

    Thread use: pushData on the message thread only; everything else on the rendering thread. */
class VisualiserModel
{
public:
    VisualiserModel() = default;

    /** Message thread: one block pair, paired for the length both blocks share. */
    void pushData (const std::vector<float>& input, const std::vector<float>& output) noexcept;

    /** Makes the six layers (a new context). */
    void makeLayers();

    /** Drops the layers (the context closes). */
    void dropLayers() noexcept;

    /** One frame: new point sets from the newest pairs, smoothed, and every layer's mesh. */
    void prepareFrame();

    const SampleRing& getRing() const noexcept { return ring; }
    const PointSets& getPointSets() const noexcept { return pointSets; }
    const std::vector<RingLayer>& getLayers() const noexcept { return layers; }

private:
    SampleRing ring;
    PointSets pointSets;
    std::vector<RingLayer> layers;

    JUCE_DECLARE_NON_COPYABLE (VisualiserModel)
};
