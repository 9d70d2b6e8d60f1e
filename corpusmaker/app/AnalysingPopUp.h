#pragma once

#include "CorpusmakerPopupLAF.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace corpusmaker
{
/** The library-name entry with START and CANCEL, and then the progress bar of the running build. */
class AnalysingPopUp final : public juce::Component, public juce::TextEditor::Listener, public juce::Button::Listener, public juce::KeyListener, private juce::AsyncUpdater
{
public:
    /** Told about the name and the buttons. Message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void libraryNameChanged (const juce::String& name) = 0;
        virtual void startPressed() = 0;
        virtual void cancelPressed() = 0;
        virtual void hidePopup() = 0;
        virtual void analysisFinished() = 0;
    };

    static constexpr int nameEntry = 0;
    static constexpr int creating = 1;
    static constexpr int done = 2;

    /** The characters a library name may hold ("q" is listed twice, as it always was). */
    static constexpr const char* allowedCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvqwxyz_ ";
    static constexpr int maxNameLength = 25;

    AnalysingPopUp();
    ~AnalysingPopUp() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** 0 name entry, 1 creating, 2 done (reports the name, returns to 0, hides and says finished). */
    void setState (int newState);
    int getState() const noexcept { return state; }

    /** Any thread: stores the percentage (clamped to 0..100) and repaints from the message thread; never blocks. */
    void setProgress (float percent);
    float getProgress() const noexcept { return progress.load(); }

    /** Pre-fills the name from the folder's last path component: allowed characters only, at most 25. */
    void setNameFromFolder (const juce::String& path);

    /** The name filter of setNameFromFolder. */
    static juce::String nameFromFolder (const juce::String& path);

    /** START or Return: creating state, then the name and the start go to the listeners. */
    void startClicked();

    void setUseCustomThumbnail (bool useCustom) noexcept { useCustomThumbnail = useCustom; }
    bool isUsingCustomThumbnail() const noexcept { return useCustomThumbnail; }
    const juce::String& getName() const noexcept { return name; }

    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    using juce::Component::keyPressed;
    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextButton& getStartButton() noexcept { return startButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    const juce::Label& getLabel() const noexcept { return label; }

private:
    void handleAsyncUpdate() override;
    template <typename Call>
    void callListeners (Call&& call);

    bool useCustomThumbnail = false;
    int state = nameEntry;
    juce::String name;
    juce::Image box;
    juce::Image barFull;
    juce::Image barEmpty;
    bool cancelCentred = false;
    std::atomic<float> progress{0.0f};
    juce::Array<Listener*> listeners;
    juce::Label label;
    juce::TextEditor nameEditor;
    juce::TextButton startButton{"START"};
    juce::TextButton cancelButton{"CANCEL"};
    CorpusmakerPopupLAF lookAndFeel;
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE (AnalysingPopUp)
};
} // namespace corpusmaker
