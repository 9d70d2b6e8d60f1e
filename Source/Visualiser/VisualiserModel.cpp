#include "VisualiserModel.h"

void VisualiserModel::pushData (const std::vector<float>& input, const std::vector<float>& output) noexcept
{
    ring.push (input, output);
}

void VisualiserModel::makeLayers()
{
    layers = RingLayer::makeVisualiserLayers();
}

void VisualiserModel::dropLayers() noexcept
{
    layers.clear();
}

void VisualiserModel::prepareFrame()
{
    pointSets.compute (ring);
    pointSets.smooth();

    for (auto& layer : layers)
        layer.buildMesh (pointSets.getSmoothedSet (layer.getStyle().pointSet));
}
