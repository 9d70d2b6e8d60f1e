#pragma once

#include <vesk_plugin/store/ValueTreeFixation.h>

#include <vector>

namespace sonaplex::audio
{
/**
    Follows the node of the switches that are not host parameters; a non-empty change of one of
    them tells the audio listeners, which read what they need from getNode(). Listeners are not
    owned and are called from the last added to the first.
*/
class NonAutomatableParamPaths
{
public:
    /** The audio engine's side. */
    class AudioThreadListener
    {
    public:
        virtual ~AudioThreadListener() = default;

        /** One of the switches changed to a non-empty value. */
        virtual void nonAutomatableParamsChanged (NonAutomatableParamPaths& paths) = 0;
    };

    /** The editor's side: a marker, never called. */
    class UiThreadListener
    {
    public:
        virtual ~UiThreadListener() = default;
    };

    /** Watches the node at path (created when missing). */
    explicit NonAutomatableParamPaths (const vesk::ValueTreePath& path);

    /** Adds a listener unless it is null or already there. */
    void addListener (AudioThreadListener* listener);
    /** Adds a listener unless it is null or already there. */
    void addListener (UiThreadListener* listener);

    /** The watched node (invalid while the path does not resolve). */
    juce::ValueTree getNode() const { return fixation.getNode(); }

private:
    void propertyChanged (const juce::Identifier& property);

    vesk::ValueTreeFixation fixation;
    std::vector<juce::Identifier> keys;
    std::vector<AudioThreadListener*> audioListeners;
    std::vector<UiThreadListener*> uiListeners;

    NonAutomatableParamPaths (const NonAutomatableParamPaths&) = delete;
    NonAutomatableParamPaths& operator= (const NonAutomatableParamPaths&) = delete;
};
} // namespace sonaplex::audio
