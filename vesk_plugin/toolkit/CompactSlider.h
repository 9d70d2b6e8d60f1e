#pragma once

#include <vesk_plugin/toolkit/Fader.h>
#include <vesk_plugin/toolkit/PopupSliderWindow.h>

#include <memory>

namespace vesk
{
/** A small horizontal bar that shows its value as text. Dragging opens a floating 30 x 200
    fader under the pointer (180 pixels of travel sweep the range); a double click opens a text
    editor. The fader follows the slider's own value, so a drag starts from what is shown. */
class CompactSlider : public SliderVK,
                      private juce::Value::Listener,
                      private juce::TextEditor::Listener
{
public:
    /** Vertical pixels of mouse travel that sweep the whole range. */
    static constexpr double sweepPixels = 180.0;
    /** The floating fader's size. */
    static constexpr int windowWidth = 30, windowHeight = 200;

    CompactSlider();
    ~CompactSlider() override;

    /** The floating fader. */
    Fader& getFader() noexcept { return fader; }
    /** The floating window while a drag lasts, else null. */
    PopupSliderWindow* getWindow() const noexcept { return window.get(); }
    /** The typed-entry editor. */
    juce::TextEditor& getEditor() noexcept { return editor; }

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void valueChanged (juce::Value&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void takeTypedText();
    void syncFader();

    std::unique_ptr<PopupSliderWindow> window;
    Fader fader;
    juce::Value faderValue;
    juce::Value ownValue;
    juce::TextEditor editor;
    double startProportion = 0.0;

    JUCE_DECLARE_NON_COPYABLE (CompactSlider)
};
} // namespace vesk
