#include "HostSupport.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cmath>
#include <cstdio>
#include <iostream>

namespace juce
{
// JUCE's own loop step on Linux; runDispatchLoopUntil is compiled out without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace sonaplex::host
{
int fail (const juce::String& why)
{
    std::cerr << "FAIL: " << why << std::endl;
    return 1;
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& identifier, juce::String& error, double rate)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, identifier);
    if (types.isEmpty())
    {
        error = "no plug-in found in " + identifier;
        return nullptr;
    }

    return format.createInstanceFromDescription (*types[0], rate, 512, error);
}

juce::Result installLv2Bundle (const juce::File& bundle)
{
    const auto target = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getChildFile (".lv2")
                            .getChildFile (bundle.getFileName());
    if (target == bundle)
        return juce::Result::ok();

    target.deleteRecursively();
    if (!target.createDirectory() || !bundle.copyDirectoryTo (target))
        return juce::Result::fail ("cannot copy the LV2 bundle to " + target.getFullPathName());

    return juce::Result::ok();
}

juce::Result openFormat (const juce::String& kind, const juce::File& bundle, const juce::String& uri, HostedPlugin& hosted)
{
    if (kind == "VST3")
    {
        hosted.format = std::make_unique<juce::VST3PluginFormat>();
        hosted.identifier = bundle.getFullPathName();
        return juce::Result::ok();
    }

    if (kind != "LV2")
        return juce::Result::fail ("unknown format " + kind);

    if (const auto installed = installLv2Bundle (bundle); installed.failed())
        return installed;

    hosted.format = std::make_unique<juce::LV2PluginFormat>();
    hosted.identifier = uri;
    return juce::Result::ok();
}

bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

int sizeEmbeddingWindows (const juce::Component& editor)
{
    // JUCE's LV2 hosting takes the plug-in's window into a desktop window of its own, 1 x 1 until
    // the plug-in's window sizes it. Taking it in, that window first sizes the plug-in's window to
    // its own 1 x 1, and only then asks to hear of its sizes, on its own X connection: the plug-in
    // sizes its window back at once, on another connection, and when that reaches the X server
    // first the host never hears of it. Its window stays 1 x 1 around the plug-in's, and the
    // editor shows black. Sized like the editor before the plug-in's window is taken in, it sizes
    // that window to what it is already.
    auto& desktop = juce::Desktop::getInstance();
    int sized = 0;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (desktop.getComponent (i)))
            if (embedding->getWidth() <= 1 || embedding->getHeight() <= 1)
            {
                embedding->setSize (editor.getWidth(), editor.getHeight());
                ++sized;
            }
    return sized;
}

void pumpFor (int milliseconds)
{
    waitFor ([]
             { return false; },
             milliseconds);
}

void drainMessages()
{
    // Bounded, so a plug-in that posts a message from every message cannot hold the host.
    for (int handled = 0; handled < 100000 && juce::dispatchNextMessageOnSystemQueue (true); ++handled)
    {
    }
}

double ParameterRow::toSkewedNormalised (double real) const
{
    const auto x = toLinearNormalised (real);
    return x <= 0.0 ? 0.0 : std::pow (x, skew);
}

double ParameterRow::toLinearNormalised (double real) const
{
    return (real - minimum) / (maximum - minimum);
}

juce::Result readParameterTable (const juce::File& file, juce::Array<ParameterRow>& table)
{
    juce::StringArray lines;
    file.readLines (lines);

    for (const auto& line : lines)
    {
        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        const auto fields = juce::StringArray::fromTokens (line, ",", "");
        if (fields.size() != 6)
            return juce::Result::fail ("bad table row: " + line);

        table.add ({fields[0].getIntValue(), fields[1], fields[2].getDoubleValue(), fields[3].getDoubleValue(), fields[4].getDoubleValue(), fields[5].getDoubleValue()});
    }

    return juce::Result::ok();
}

juce::Array<juce::AudioProcessorParameter*> findSlots (juce::AudioPluginInstance& plugin, const juce::Array<ParameterRow>& table)
{
    juce::Array<juce::AudioProcessorParameter*> slots;
    slots.insertMultiple (0, nullptr, table.size());

    for (auto* parameter : plugin.getParameters())
        for (int row = 0; row < table.size(); ++row)
            if (parameter->getName (256) == table.getReference (row).name)
                slots.set (row, parameter);

    return slots;
}

double shownValue (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getText (parameter.getValue(), 64).getDoubleValue();
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (256) == name)
            return parameter;

    return nullptr;
}

juce::AudioBuffer<float> readStereo (const juce::File& file, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > (1 << 28))
        return {};

    sampleRate = reader->sampleRate;
    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> audio (2, length);
    reader->read (&audio, 0, length, 0, true, true);
    return audio;
}

bool namesPlugin (const juce::StringArray& positional)
{
    const auto& kind = positional[0];
    return (kind == "VST3" && positional.size() == 2) || (kind == "LV2" && positional.size() == 3);
}

juce::Result openNamedPlugin (const juce::StringArray& positional, HostedPlugin& hosted)
{
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    if (!bundle.isDirectory())
        return juce::Result::fail ("no bundle at " + bundle.getFullPathName());
    return openFormat (positional[0], bundle, positional[2], hosted);
}

juce::File moduleBundleOf (const juce::StringArray& positional)
{
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    if (positional[0] != "LV2")
        return bundle;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2").getChildFile (bundle.getFileName());
}

juce::Result openFormatAndInput (const juce::String& kind, const juce::File& bundle, const juce::String& uri, const juce::File& input, HostedPlugin& hosted, juce::AudioBuffer<float>& audio, double& sampleRate)
{
    if (const auto opened = openFormat (kind, bundle, uri, hosted); opened.failed())
        return opened;
    audio = readStereo (input, sampleRate);
    return audio.getNumSamples() > 0 ? juce::Result::ok() : juce::Result::fail ("cannot read " + input.getFullPathName());
}

juce::Result writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0) : nullptr);
    if (writer == nullptr)
        return juce::Result::fail ("cannot write " + file.getFullPathName());

    stream.release(); // the writer owns it now
    if (!writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        return juce::Result::fail ("cannot write " + file.getFullPathName());

    return juce::Result::ok();
}

juce::AudioBuffer<float> renderAligned (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int blockSize, int firstBlockSize)
{
    // Some hosts learn the latency only from the plug-in's first block (JUCE's LV2 hosting reads
    // its latency port after each run): it is read at the end, and enough silence follows the
    // input to cover any latency up to tailSamples.
    constexpr int tailSamples = 8192;
    const auto length = input.getNumSamples();
    juce::AudioBuffer<float> raw (2, length + tailSamples);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int position = 0, size = firstBlockSize > 0 ? firstBlockSize : blockSize; position + size <= raw.getNumSamples(); position += size, size = blockSize)
    {
        block.setSize (2, size, false, false, true);
        block.clear();
        const auto fromInput = juce::jlimit (0, size, length - position);

        for (int ch = 0; ch < 2; ++ch)
            if (fromInput > 0)
                block.copyFrom (ch, 0, input, ch, position, fromInput);

        plugin.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            raw.copyFrom (ch, position, block, ch, 0, size);
    }

    const auto latency = juce::jlimit (0, tailSamples - blockSize, plugin.getLatencySamples());
    juce::AudioBuffer<float> output (2, length);

    for (int ch = 0; ch < 2; ++ch)
        output.copyFrom (ch, 0, raw, ch, latency, length);

    return output;
}

int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    const auto length = juce::jmin (a.getNumSamples(), b.getNumSamples());

    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return i;

    return a.getNumSamples() == b.getNumSamples() ? -1 : length;
}

double rmsDb (const juce::AudioBuffer<float>& audio, int from, int to)
{
    double sum = 0.0;
    to = juce::jmin (to, audio.getNumSamples());

    for (int i = from; i < to; ++i)
        sum += (double) audio.getSample (0, i) * audio.getSample (0, i);

    const auto rms = to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
    return rms > 0.0 ? 20.0 * std::log10 (rms) : -200.0;
}
void StateNewsEars::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (!details.nonParameterStateChanged)
        return;
    if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
        ++offMessageThread;
    ++news;
}

void writeNewsCount (const juce::File& countFile, int news, juce::int64 blocks)
{
    writeCountLine (countFile, juce::String (news) + " " + juce::String (blocks));
}

void writeCountLine (const juce::File& countFile, const juce::String& line)
{
    // Line ends as written: a shell's read takes the count as it is.
    // Renamed over the count, never deleted first (as File::moveFileTo does): a read finds it
    // always.
    const auto next = countFile.getSiblingFile (countFile.getFileName() + ".new");
    if (next.replaceWithText (line + "\n", false, false, nullptr))
        std::rename (next.getFullPathName().toRawUTF8(), countFile.getFullPathName().toRawUTF8());
}

// JUCE's LV2 hosting keeps the chunk as the base64 value of StateString in its text, its VST3
// hosting as the base64 text of the IComponent element of its binary XML.
bool replacePluginChunk (juce::MemoryBlock& state, const juce::MemoryBlock& chunk)
{
    const auto text = state.toString();
    const juce::String key (":StateString> \"");
    if (const auto at = text.indexOf (key); at >= 0)
    {
        const auto start = at + key.length();
        const auto end = text.indexOfChar (start, '"');
        if (end < 0)
            return false;
        const auto edited = text.substring (0, start) + chunk.toBase64Encoding() + text.substring (end);
        state.replaceAll (edited.toRawUTF8(), edited.getNumBytesAsUTF8());
        return true;
    }

    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* component = wrapper != nullptr && wrapper->hasTagName ("VST3PluginState") ? wrapper->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return false;
    component->deleteAllTextElements();
    component->addTextElement (chunk.toBase64Encoding());
    state.reset();
    juce::AudioProcessor::copyXmlToBinary (*wrapper, state);
    return true;
}
} // namespace sonaplex::host
