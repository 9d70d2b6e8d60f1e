#pragma once

#include <ControlsTestSupport.h>

#include <vesk_core/messaging/AutoMessageHandler.h>

namespace vesk::test
{
/** Whether a display is there (desktop windows and the clipboard need one). */
inline bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** A left-button mouse event on c at position, the button having gone down at downPosition. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, downPosition, t, 1, false);
}

/** Counts the messages sent to an address through a router. */
struct MessageCounter
{
    MessageCounter (MessageRouter& router, const juce::String& address)
        : handler (router)
    {
        handler.addHandler (address, [this] (const Msg& m)
                            {
                                ++count;
                                lastValue = m.value; });
    }

    AutoMessageHandler<MessageRouter> handler;
    int count = 0;
    juce::var lastValue;
};

/** Every descendant of c of type T, in depth-first child order. */
template <typename T>
juce::Array<T*> findAll (juce::Component& c)
{
    juce::Array<T*> found;

    for (auto* child : c.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (child))
            found.add (t);

        found.addArray (findAll<T> (*child));
    }

    return found;
}

/** How far a pixel is from a colour: the largest difference of its four channels. */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}
} // namespace vesk::test
