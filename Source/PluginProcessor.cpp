#include "PluginProcessor.h"

Vesk_templateAudioProcessor::Vesk_templateAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

Vesk_templateAudioProcessor::~Vesk_templateAudioProcessor() = default;

void Vesk_templateAudioProcessor::prepareToPlay (double, int) {}

void Vesk_templateAudioProcessor::releaseResources() {}

bool Vesk_templateAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void Vesk_templateAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

juce::AudioProcessorEditor* Vesk_templateAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool Vesk_templateAudioProcessor::hasEditor() const { return true; }

const juce::String Vesk_templateAudioProcessor::getName() const { return "Sonaplex Pro"; }

bool Vesk_templateAudioProcessor::acceptsMidi() const { return true; }

bool Vesk_templateAudioProcessor::producesMidi() const { return false; }

double Vesk_templateAudioProcessor::getTailLengthSeconds() const { return 0.0; }

int Vesk_templateAudioProcessor::getNumPrograms() { return 1; }

int Vesk_templateAudioProcessor::getCurrentProgram() { return 0; }

void Vesk_templateAudioProcessor::setCurrentProgram (int) {}

const juce::String Vesk_templateAudioProcessor::getProgramName (int) { return {}; }

void Vesk_templateAudioProcessor::changeProgramName (int, const juce::String&) {}

void Vesk_templateAudioProcessor::getStateInformation (juce::MemoryBlock&) {}

void Vesk_templateAudioProcessor::setStateInformation (const void*, int) {}
