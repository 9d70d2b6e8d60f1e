/*
 * Turns clicks on the rate toggles, the thumbnail pair and CREATE into listener calls, and lays
 * out and paints the panel they sit on. Default and Custom are kept as opposites by hand. Choosing
 * Custom opens a question in a shared chooser; its answer comes back through callbacks, so a
 * running number decides whether it still counts. An image is announced as the custom choice only
 * after it passed the check, and a failed check returns the pair to Default.
 */
#include "AnalysisSettingsArea.h"

#include "CorpusmakerResources.h"

#include <corpusmaker/engine/CustomThumbnail.h>

namespace corpusmaker
{
namespace
{
    // Clicks pass through the labels, since some of the boxes resized() gives them overlap the
    // toggles.
    void styleLabel (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (CorpusmakerResources::getFont());
        label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.65f));
        label.setInterceptsMouseClicks (false, false);
    }
} // namespace

AnalysisSettingsArea::AnalysisSettingsArea (sonaplex::platform::PathChooser& pathChooser)
    : chooser (pathChooser)
    , rateBackground (CorpusmakerResources::getSkin (CorpusmakerResources::Skin::rateBackground))
    , bottomBox (CorpusmakerResources::getSkin (CorpusmakerResources::Skin::bottomBox))
    , thumbnailBackground (CorpusmakerResources::getSkin (CorpusmakerResources::Skin::thumbnailBackground))
    , separator (CorpusmakerResources::getSkin (CorpusmakerResources::Skin::separator))
{
    for (auto* label : {&sampleRateLabel, &thumbnailLabel, &defaultLabel, &customLabel})
        addAndMakeVisible (*label);
    styleLabel (sampleRateLabel, "Sample Rate");
    styleLabel (thumbnailLabel, "Thumbnail");
    styleLabel (defaultLabel, "Default");
    styleLabel (customLabel, "Custom (56x56px)");

    for (const auto& rateName : rateNames)
    {
        // Held by pointer, so a toggle keeps its address while the vector grows. Toggle, label and
        // rate name share one index.
        auto& toggle = *rateToggles.emplace_back (std::make_unique<juce::ToggleButton>());
        toggle.setLookAndFeel (&lookAndFeel);
        toggle.addListener (this);
        addAndMakeVisible (toggle);

        auto& label = *rateLabels.emplace_back (std::make_unique<juce::Label>());
        styleLabel (label, rateName);
        addAndMakeVisible (label);
    }

    for (auto* button : std::initializer_list<juce::Button*>{&createButton, &defaultToggle, &customToggle})
    {
        button->setLookAndFeel (&lookAndFeel);
        button->addListener (this);
        addAndMakeVisible (*button);
    }
    defaultToggle.setToggleState (true, juce::dontSendNotification);
}

AnalysisSettingsArea::~AnalysisSettingsArea()
{
    // lookAndFeel is the last member and so goes first; the buttons must drop it while they still
    // exist.
    for (auto& toggle : rateToggles)
        toggle->setLookAndFeel (nullptr);
    for (auto* button : std::initializer_list<juce::Button*>{&createButton, &defaultToggle, &customToggle})
        button->setLookAndFeel (nullptr);
}

void AnalysisSettingsArea::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void AnalysisSettingsArea::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

template <typename Call>
void AnalysisSettingsArea::callListeners (Call&& call)
{
    // Backwards, so a listener may remove itself while being called.
    for (int i = listeners.size(); --i >= 0;)
        call (*listeners.getUnchecked (i));
}

// A toggle has already flipped when its click arrives here, so getToggleState() gives the new
// position.
void AnalysisSettingsArea::buttonClicked (juce::Button* button)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (button == &createButton)
    {
        callListeners ([] (Listener& l)
                       { l.createPressed (true); });
        return;
    }

    for (size_t i = 0; i < rateToggles.size(); ++i)
    {
        if (button == rateToggles[i].get())
        {
            // Rates are independent: switching one leaves the others as they are, and its index
            // goes out with the new position.
            const auto on = button->getToggleState();
            callListeners ([&] (Listener& l)
                           { l.sampleRateToggled (static_cast<int> (i), on); });
            return;
        }
    }

    if (button == &defaultToggle)
    {
        // Custom is not the choice until an image has been accepted, so false goes out even when
        // Default is switched off; thumbnailAnswered() may follow with true.
        callListeners ([] (Listener& l)
                       { l.customThumbnailChosen (false); });
        if (defaultToggle.getToggleState())
        {
            dropImageQuestion();
            customToggle.setToggleState (false, juce::dontSendNotification);
        }
        else
        {
            customToggle.setToggleState (true, juce::dontSendNotification);
            chooseCustomThumbnail();
        }
    }
    else if (button == &customToggle)
    {
        if (customToggle.getToggleState())
        {
            // No listener hears of Custom yet: thumbnailAnswered() reports it once the image is
            // known.
            defaultToggle.setToggleState (false, juce::dontSendNotification);
            chooseCustomThumbnail();
        }
        else
        {
            dropImageQuestion();
            callListeners ([] (Listener& l)
                           { l.customThumbnailChosen (false); });
            defaultToggle.setToggleState (true, juce::dontSendNotification);
        }
    }
}

void AnalysisSettingsArea::chooseCustomThumbnail()
{
    // Answers to an earlier question, closed by this one, no longer count.
    const auto asked = ++imageQuestion;
    isAskingForImage = true;
    // The callbacks may outlive this area or its question: a deleted area makes safe null, and an
    // answer to question 1 that comes after question 2 was asked is turned away because the
    // numbers differ.
    const juce::Component::SafePointer<AnalysisSettingsArea> safe (this);
    auto answer = [safe, asked] (const juce::File& image)
    {
        if (safe == nullptr || safe->imageQuestion != asked)
            return;
        safe->isAskingForImage = false;
        safe->thumbnailAnswered (image);
    };
    // Closed unanswered (the folder asked for, the program closing): the default stays, as it
    // was while the question was open, unsaid.
    auto closed = [safe, asked]
    {
        if (safe == nullptr || safe->imageQuestion != asked)
            return;
        safe->isAskingForImage = false;
        safe->resetToDefaultThumbnail();
    };
    chooser.chooseFile ("Please select an image for your library", juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*.png", std::move (answer), std::move (closed));
}

void AnalysisSettingsArea::dropImageQuestion()
{
    // The chooser is shared with the folder's question: closed only while it asks for the image.
    if (!isAskingForImage)
        return;
    // Raised before the chooser closes, so a closed callback started by closeQuestion() would see
    // a newer number and leave the toggles alone.
    ++imageQuestion;
    isAskingForImage = false;
    chooser.closeQuestion();
}

bool AnalysisSettingsArea::isUsableThumbnail (const juce::File& image)
{
    // The check returns a value when the image is refused, so an empty result means usable.
    return !CustomThumbnail::check (image).has_value();
}

void AnalysisSettingsArea::thumbnailAnswered (const juce::File& image)
{
    // An empty answer or a missing file leaves the path alone; an image chosen earlier is then
    // checked again and, if still usable, stays the choice.
    if (image != juce::File() && image.existsAsFile())
        customThumbnailPath = image.getFullPathName();

    // The list entry is written only when a build really starts, so a refused start leaves no half line.
    if (customThumbnailPath.isNotEmpty() && isUsableThumbnail (juce::File (customThumbnailPath)))
    {
        callListeners ([] (Listener& l)
                       { l.customThumbnailChosen (true); });
        return;
    }

    // Also reached by an empty answer when no path was kept before.
    callListeners ([] (Listener& l)
                   { l.thumbnailSizeWrong(); });
    callListeners ([] (Listener& l)
                   { l.customThumbnailChosen (false); });
    resetToDefaultThumbnail();
}

void AnalysisSettingsArea::resetToDefaultThumbnail()
{
    // Silent, since notifications would come back through buttonClicked() and reach the listeners
    // again.
    customToggle.setToggleState (false, juce::dontSendNotification);
    defaultToggle.setToggleState (true, juce::dontSendNotification);
}

void AnalysisSettingsArea::paint (juce::Graphics& g)
{
    const auto stretch = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit);
    // Later images cover earlier ones where they meet, so the separator at 260 comes last. The
    // bottom box starts 66 above the lower edge and is 85 high, so its lowest 19 rows are cut off.
    g.drawImage (bottomBox, juce::Rectangle<float> (0.0f, static_cast<float> (getHeight() - 66), 360.0f, 85.0f), stretch);
    g.drawImage (thumbnailBackground, juce::Rectangle<float> (0.0f, 260.0f, 360.0f, 89.0f), stretch);
    g.drawImage (rateBackground, juce::Rectangle<float> (0.0f, 0.0f, 360.0f, 260.0f), stretch);
    g.drawImage (separator, juce::Rectangle<float> (0.0f, 260.0f, 360.0f, 4.0f), stretch);
}

void AnalysisSettingsArea::resized()
{
    const auto parentWidth = getParentComponent() != nullptr ? getParentWidth() : getWidth();
    // d is five eighths of the width: 45 + 180 = 225 at 360. The other column mirrors it at 360 -
    // 225 = 135, where the 60-wide rate labels are centred.
    const auto d = parentWidth / 8 + parentWidth / 2;
    const auto w = getWidth();
    const auto h = getHeight();

    sampleRateLabel.setBounds (parentWidth / 2 - 40, 11, 81, 20);
    auto toggleY = sampleRateLabel.getBottom() + 16;
    for (size_t k = 0; k < rateToggles.size(); ++k)
    {
        // The fraction is dropped at each step, so the rows advance by 33: 47, 80, 113, 146, 179,
        // 212.
        if (k > 0)
            toggleY = static_cast<int> (toggleY + 33.2);
        rateToggles[k]->setBounds (d, toggleY, 25, 25);
        rateLabels[k]->setBounds (parentWidth - d - 30, static_cast<int> (toggleY - 17.0), 60, 60);
    }
    createButton.setBounds (parentWidth / 2 - 61, h - 40, 122, 22);

    // Continues from the last rate row: 212 + 55 = 267, just below the separator, which ends at
    // 264.
    const auto s = toggleY + 55;
    thumbnailLabel.setBounds (w / 2 - 35, s, 100, 37);
    defaultLabel.setBounds (parentWidth - d - 30, s + 22, 100, 37);
    defaultToggle.setBounds (parentWidth - d - 13, s + 51, 25, 25);
    customLabel.setBounds (d - 38, s + 22, 110, 37);
    customToggle.setBounds (d, s + 51, 100, 37);
}
} // namespace corpusmaker
