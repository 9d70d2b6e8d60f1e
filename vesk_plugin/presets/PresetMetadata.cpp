#include "PresetMetadata.h"

namespace vesk
{
PresetMetadata::PresetMetadata (juce::ValueTree presetTree)
    : node (presetTree.getChildWithName ("__metadata"))
{
    if (!node.isValid() && presetTree.isValid())
    {
        node = juce::ValueTree ("__metadata");
        presetTree.appendChild (node, nullptr);
    }
}

juce::String PresetMetadata::getName() const
{
    const auto name = node.getProperty ("name").toString();
    return name.isNotEmpty() ? name : juce::String ("Untitled");
}

void PresetMetadata::setName (const juce::String& name)
{
    if (node.isValid())
        node.setProperty ("name", name, nullptr);
}

juce::String PresetMetadata::getStoredName() const
{
    return node.getProperty ("name").toString();
}

juce::String PresetMetadata::getPlace() const
{
    return node.getProperty ("place").toString();
}

void PresetMetadata::setPlace (const juce::String& place)
{
    if (!node.isValid())
        return;

    if (place.isEmpty())
        node.removeProperty ("place", nullptr);
    else
        node.setProperty ("place", place, nullptr);
}
} // namespace vesk
