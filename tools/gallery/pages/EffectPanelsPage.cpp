// The maker's effect panels and custom controls: the compressor panel as the editor's main view
// reshapes it (in a tab of the editor's size) and as it is built (with its meter fed), knobs
// with a variation range, the waveform range editor on a generated sine, the equaliser's
// response graph, and the saturation and noise-gate panels.

#include "../GalleryPage.h"

#include <vantric/ui/VantricCompressorComponent.h>
#include <vantric/ui/VantricEqComponent.h>
#include <vantric/ui/VantricNoiseGateComponent.h>
#include <vantric/ui/VantricSaturationComponent.h>
#include <vantric/ui/WaveformViewerAndEditor.h>

#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/ui/UiDefinition.h>

namespace sonaplex::gallery
{
namespace
{
    /** A black backdrop, as the editor's panels have. */
    class Backdrop : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    /** Writes one second of a 220 Hz sine at 0.8, then half a second at 0.3, as a WAV file. */
    juce::File writeSine()
    {
        // This only picks an unused name; the file comes into being when the output stream is
        // opened.
        const auto file = juce::File::createTempFile (".wav");
        // One channel of 72000 samples at 48000 Hz: 48000 for the first second and 24000 for the
        // half second after it.
        juce::AudioBuffer<float> buffer (1, 72000);

        // The phase runs on across the change of level. At sample 48000 the sine has finished
        // exactly 220 cycles, so the level drops at a zero crossing and the waveform has no jump
        // there.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, (i < 48000 ? 0.8f : 0.3f) * std::sin (juce::MathConstants<float>::twoPi * 220.0f * (float) i / 48000.0f));

        // If the file cannot be opened, the samples are skipped and the file's name is still
        // returned.
        if (auto stream = file.createOutputStream())
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));

            if (writer != nullptr)
            {
                // A writer that was made successfully owns the stream and deletes it, so the
                // pointer gives it up here. If no writer was made, the pointer keeps the stream
                // and frees it.
                stream.release();
                // The writer is destroyed at the end of the enclosing block, which completes the
                // WAV header and closes the stream before the file is returned.
                writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
            }
        }

        return file;
    }

    class EffectPanelsPage : public juce::Component
    {
    public:
        EffectPanelsPage()
        {
            config.router = &proxy;
            // The temporary definition object goes at once, but its node belongs to
            // definitionRoot. Every panel on the page that takes a configuration is given this
            // same node.
            config.node = vesk::UiDefinition (definitionRoot, "panel", "effect_panel").getObjectNode();

            compressor = std::make_unique<vantric::VantricCompressorComponent> (config, nullptr, juce::Colour (0xffffff00));
            // Only this compressor is reshaped; the second one below keeps its built layout for
            // comparison.
            reshapeAsTheMainView (*compressor);
            // The last argument is false because the page owns both tab contents; the tabs must
            // not delete them.
            tabs.addTab ("Master Controls", juce::Colour (0xff1d232a), &emptyTab, false);
            tabs.addTab ("Master Dynamics", juce::Colour (0xff1d232a), compressor.get(), false);
            tabs.setCurrentTabIndex (1);
            tabs.setColour (juce::TabbedComponent::backgroundColourId, juce::Colours::black);
            addAndMakeVisible (tabs);

            freshCompressor = std::make_unique<vantric::VantricCompressorComponent> (config, nullptr, juce::Colour (0xffffff00));
            addAndMakeVisible (*freshCompressor);
            // Sent once both compressors exist. The one in the tab has had its meter hidden, so
            // the reading shows on the other.
            router.sendMessage ({router.getMessageId ("compressorGainAmount"), -6.0});

            // The first two knobs differ in value and variation amount, the third has style 1, and
            // the fourth is like the first two but disabled.
            const struct
            {
                bool variation;
                int style;
                double value;
                float amount;
                bool enabled;
                const char* caption;
            } knobStyles[] = {{true, 0, 0.5, 0.1f, true, "VARIATION 0.1"}, {true, 0, 0.7, 0.3f, true, "VARIATION 0.3"}, {true, 1, 0.3, 0.2f, true, "STYLE 1"}, {true, 0, 0.6, 0.2f, false, "DISABLED"}};

            for (const auto& k : knobStyles)
            {
                auto& knob = *knobs.add (new vantric::GrimforgeKnob (juce::Colour (0xffffff00), k.variation, k.style, true, k.caption, juce::Colour (0xffffffff)));
                // The value is given to the inner slider without notifying listeners and then to
                // the knob itself, so both hold the same number.
                knob.getSlider().setValue (k.value, juce::dontSendNotification);
                knob.setValue ((float) k.value);
                knob.getLookAndFeelSettings().variationAmount = k.amount;
                knob.setEnabledState (k.enabled);
                addAndMakeVisible (knob);
            }

            addAndMakeVisible (waveformBackdrop);
            waveformBackdrop.addAndMakeVisible (waveform);
            // Has the size that resized() gives the backdrop, so the two must be changed together.
            // It is set before the file is loaded.
            waveform.setBounds (0, 0, 362, 100);
            waveform.loadFile (sound);
            // Set after loading, so the selection applies to the file that is shown.
            waveform.setSelection (0.25f, 0.6f);

            // The page plays no audio through the equaliser, but it is still given a sample rate
            // and block size before the editor is built on it.
            eq.prepare (48000.0, 512);
            eq.setSmoothing (false);
            eqEditor = std::make_unique<vantric::VantricEqComponent> (config, eq);
            // The parameters below are set by index and in plain numbers, such as 800.0 and -7.0,
            // not as fractions from 0 to 1.
            eqEditor->setParameterState (1, 800.0);
            eqEditor->setParameterState (5, 9.0);
            eqEditor->setParameterState (9, 1.5);
            eqEditor->setParameterState (6, -7.0);
            addAndMakeVisible (eqBackdrop);
            eqBackdrop.addAndMakeVisible (*eqEditor);

            saturation = std::make_unique<vantric::VantricSaturationComponent> (config);
            noiseGate = std::make_unique<vantric::VantricNoiseGateComponent> (config);
            addAndMakeVisible (*saturation);
            addAndMakeVisible (*noiseGate);
        }

        // The tabs let go of their contents while those still exist. The temporary sound goes too,
        // since each page writes a new one.
        ~EffectPanelsPage() override
        {
            tabs.clearTabs();
            sound.deleteFile();
        }

        void resized() override
        {
            tabs.setBounds (20, 40, 360, 159);
            freshCompressor->setBounds (420, 40, 400, 230);

            // Four knobs at a pitch of 95 start at 20, 115, 210 and 305; the last ends at 380, in
            // line with the tabs above.
            for (int i = 0; i < knobs.size(); ++i)
                knobs[i]->setBounds (20 + 95 * i, 240, 75, 95);

            waveformBackdrop.setBounds (20, 380, 362, 100);
            eqBackdrop.setBounds (420, 300, 440, 240);
            // Read from the backdrop, so the backdrop's bounds must be set first. The editor is
            // its child and therefore starts at 0, 0.
            eqEditor->setBounds (eqBackdrop.getLocalBounds());
            saturation->setBounds (20, 530, 380, 150);
            noiseGate->setBounds (420, 560, 560, 120);
        }

        void paintOverChildren (juce::Graphics& g) override
        {
            drawCaption (g, "compressor as the main view shows it", tabs.getBounds());
            drawCaption (g, "compressor as built, meter at -6 dB", freshCompressor->getBounds());
            drawCaption (g, "knobs with a variation range", {20, 240, 370, 95});
            drawCaption (g, "waveform range editor", waveformBackdrop.getBounds());
            drawCaption (g, "equaliser", eqBackdrop.getBounds());
        }

    private:
        static void reshapeAsTheMainView (vantric::VantricCompressorComponent& panel)
        {
            panel.hideGainReductionMeter();
            // Controls 5 and 6, captioned Threshold and Ratio below, become knobs before the loop
            // places them.
            panel.replaceSliderWithKnob (5);
            panel.replaceSliderWithKnob (6);
            panel.setControlVisible (2, false);
            panel.setControlVisible (9, false);
            panel.setControlVisible (8, false);
            panel.setControlVisible (10, true);

            // Two rows of four, as fractions of the panel's size. Columns are 0.25 apart, from
            // 0.05 to 0.8, and rows start at 0.025 and 0.525. With a height of 0.45 the first row
            // ends at 0.475, leaving a gap of 0.05; the last column ends near 0.961.
            const struct
            {
                int index;
                float x, y;
                const char* caption;
            } placements[] = {{10, 0.05f, 0.025f, "On/Off"}, {4, 0.3f, 0.025f, "Dry/Wet"}, {5, 0.55f, 0.025f, "Threshold"}, {0, 0.8f, 0.025f, "Attack"}, {8, 0.05f, 0.525f, "Autogain"}, {7, 0.3f, 0.525f, "Gain"}, {6, 0.55f, 0.525f, "Ratio"}, {1, 0.8f, 0.525f, "Release"}};

            for (const auto& p : placements)
            {
                panel.setControlRelativeBounds (p.index, p.x, p.y, 0.16089386f, 0.45f);
                panel.setControlLabelText (p.index, p.caption);
            }

            panel.setControlValue (2, 6.5f);
        }

        juce::ValueTree definitionRoot{"definition"};
        vesk::MessageRouter router;
        vesk::MessageRouterProxy proxy{router};
        vesk::ObjConfig config;

        juce::TabbedComponent tabs{juce::TabbedButtonBar::TabsAtTop};
        juce::Component emptyTab;
        std::unique_ptr<vantric::VantricCompressorComponent> compressor, freshCompressor;
        juce::OwnedArray<vantric::GrimforgeKnob> knobs;
        // Written while the members are initialised, so the file is ready when the constructor's
        // body loads it.
        juce::File sound = writeSine();
        // Declared before the waveform and the equaliser's editor, so these children are destroyed
        // before their parents.
        Backdrop waveformBackdrop, eqBackdrop;
        vantric::WaveformViewerAndEditor waveform{juce::Colour (0xffffffff), true};
        // Stands before its editor, which is built on it and has to be destroyed first.
        vantric::MultiBandEq eq{2, 4};
        std::unique_ptr<vantric::VantricEqComponent> eqEditor;
        std::unique_ptr<vantric::VantricSaturationComponent> saturation;
        std::unique_ptr<vantric::VantricNoiseGateComponent> noiseGate;
    };

    const GalleryPageRegistration effectPanelsPage ("effectpanels", []
                                                    { return std::make_unique<EffectPanelsPage>(); });
} // namespace
} // namespace sonaplex::gallery
