#include "ActiveVoiceTreePaths.h"

#include "NodePropertyIds.h"

#include <algorithm>

namespace sonaplex::audio
{
ActiveVoiceTreePaths::ActiveVoiceTreePaths (const vesk::ValueTreePath& path)
    : fixation (path)
{
    fixation.getCallbacks().onParentChanged.add ([this]
                                                 {
                                                     for (auto i = uiListeners.rbegin(); i != uiListeners.rend(); ++i)
                                                         (*i)->activeVoiceTreeReplaced(); });
}

void ActiveVoiceTreePaths::addListener (UiThreadListener* listener)
{
    if (listener != nullptr && std::find (uiListeners.begin(), uiListeners.end(), listener) == uiListeners.end())
        uiListeners.push_back (listener);
}

int ActiveVoiceTreePaths::getActiveVoiceIndex (const juce::ValueTree& node)
{
    return static_cast<int> (node.getProperty (juce::Identifier (kActiveVoicePropertyIds[0])));
}

void ActiveVoiceTreePaths::setActiveVoiceIndex (juce::ValueTree node, int index)
{
    if (node.isValid())
        node.setProperty (juce::Identifier (kActiveVoicePropertyIds[0]), index, nullptr);
}
} // namespace sonaplex::audio
