#include "SonaplexProSubProcessor.h"

#include "TessivDefinition.h"

#include <Analytics/UsageAnalytics.h>
#include <CommonSource/Audio/Library/FindRegistry.h>
#include <CommonSource/Audio/Library/LibraryIdentity.h>
#include <CommonSource/Audio/Library/PathSpelling.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/ProductVersion.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Constants/UsageEvents.h>
#include <corpusmaker/soundfiles/LibrarySoundFile.h>
#include <platform/ProductFolders.h>
#include <vesk_core/diagnostics/AudioWorkRecord.h>
#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/common/TolvaneProcessor.h>
#include <vesk_plugin/store/GlobalConfig.h>
#include <vesk_plugin/store/Store.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using sonaplex::audio::TessivDSP;

namespace
{
constexpr int fifoSize = 44100;
// Host blocks are cut into slices that always fit the FIFOs.
constexpr int maxSlice = 4096;

// Slots as the parameter table numbers them.
constexpr int slotDryWet = 0, slotMaster = 1, slotSpeed = 2, slotVolume = 6, slotPadX = 10, slotPadY = 11, slotMute = 12;
constexpr int slotVariation = 16, slotFrequency = 17, slotBandwidth = 18, slotAmplitude = 19;
constexpr int slotSensitivity = 20, slotTransientVariation = 24, slotThreshold = 28, slotAttack = 32, slotDecay = 36, slotMix = 40;
constexpr int slotCompressor = 44;

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

void sanitise (float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        samples[i] = finiteOrZero (samples[i]);
}
} // namespace

SonaplexProSubProcessor::SonaplexProSubProcessor (const vesk::TolvaneProcessorInit& initRecord)
    : vesk::TolvaneSubProcessor (initRecord)
    , postsToMessageThread (initRecord.builtByProcessor)
    , gate (vesk::InstanceGate::ofInstanceBeingBuilt())
{
    jassert (juce::MessageManager::existsAndIsCurrentThread() || gate != nullptr);
    jassert (initRecord.processor != nullptr);
    auto& processor = *initRecord.processor;

    auto& router = processor.getRouter();
    messageRouter = &router;
    settings = &processor.getStore().getGlobalConfig();
    inputKeyId = router.getMessageId ("processorInputKey");
    bufferKeyId = router.getMessageId ("processorBufferKey");
    prepareToPlayDataId = router.getMessageId ("prepareToPlayData");

    // Registered for good: the engine lives as long as its processor.
    for (const auto id : commandIds)
        processor.getCriticalThreadRouter().addHandler (id, *this);

    for (const auto& slot : TessivDefinition::getParameterSlots())
        defaults[(size_t) slot.index] = slot.defaultValue;

    smoothed = defaults;
    smoothingKeep = (float) std::pow (0.99, 400.0);

    audioBudget = std::make_shared<sonaplex::audio::DecodedAudioBudget>();
    readAudioBudgetSetting();

    const auto root = processor.getStore().getCriticalThreadRootPath();
    const auto customData = juce::String ("other/customPresetData");
    presetChangedPaths = std::make_unique<sonaplex::audio::PresetChangedPaths> (root.getChildPath (customData));
    presetChangedPaths->addListener (static_cast<sonaplex::audio::PresetChangedPaths::AudioThreadListener*> (this));

    // The four voices measure the same hops: what one measured the others take.
    hopAnalysis.prepare (2 * hopSize);

    for (int i = 0; i < numVoices; ++i)
    {
        const auto libraryPath = root.getChildPath (customData + "/" + kLibraryDataTreeType + juce::String (i));
        const auto controlPath = root.getChildPath (customData + "/" + kVoiceControlsTreeType + juce::String (i));
        voices[(size_t) i] = std::make_unique<TessivDSP> (libraryPath, controlPath, i, audioBudget);
        voices[(size_t) i]->addListener (this);
        voices[(size_t) i]->shareFailureRecord (sonaplex::audio::LoadFailureRecord::shared());
        voices[(size_t) i]->setSharedHopAnalysis (&hopAnalysis);
        voiceOut[(size_t) i].setSize (1, hopSize);
        voiceControls[(size_t) i] = std::make_unique<sonaplex::audio::VoiceAudioControlsPaths> (controlPath);
        voiceControls[(size_t) i]->addListener (static_cast<sonaplex::audio::VoiceAudioControlsPaths::AudioThreadListener*> (this));
    }

    // Each voice also reads what the editor's store names, so its library loads (and the
    // loading window hears the outcome) whether or not the host runs audio.
    const auto liveRoot = processor.getStore().getRoot();

    for (int i = 0; i < numVoices; ++i)
    {
        chosenLibraryNodes[(size_t) i] = vesk::ValueTreePath (liveRoot, "/current/" + customData + "/" + kLibraryDataTreeType + juce::String (i));
        voices[(size_t) i]->watchLibraryChoices (chosenLibraryNodes[(size_t) i]);
    }
    liveStoreRoot = liveRoot;
    liveStoreRoot.addListener (this);

    missingAudioFiles = std::make_unique<MissingAudioFilesRecord> (
        numVoices,
        [this] (int v)
        { return sonaplex::audio::PathSpelling::normalisedPath (chosenLibraryNodes[(size_t) v].find().getProperty (kLibraryPropertyIds[0]).toString()); },
        [this] (const juce::var& payload)
        { send (AppMessageId::missingAudioFiles, payload); });

    voiceLibraryFailedId = router.getMessageId (kVoiceLibraryFailedKey);
    editorMessages = std::make_unique<vesk::AutoMessageHandler<vesk::MessageRouter>> (router);
    // A load begins (8008 true), or the window closed (false): nothing is waited for any more.
    editorMessages->addHandler (AppMessageId::libraryLoading, [this] (const vesk::Msg& m)
                                {
                                    const auto& value = m.value;
                                    if (!(value.isVoid() || value.isBool() || value.isInt() || value.isInt64() || value.isDouble()))
                                        return;
                                    if ((bool) value)
                                        loadingStarted();
                                    else
                                        for (auto& voice : voices)
                                            voice->endOutcomeRound(); });
    // A tile clicked again: the voice reads its library again when its load failed or it changed
    // on disk since, and tells that a load begins; one it has as it is stays.
    voiceLibraryReadAgainId = router.getMessageId (kVoiceLibraryReadAgainKey);
    voiceLibraryWaitingId = router.getMessageId (kVoiceLibraryWaitingKey);
    editorMessages->addHandler (kChooseVoiceLibraryAgainKey, [this] (const vesk::Msg& m)
                                {
                                    const auto& value = m.value;
                                    if (!(value.isInt() || value.isInt64()) || (int) value < 0 || (int) value >= numVoices)
                                        return;
                                    voices[(size_t) (int) value]->chooseLibraryAgain(); });
    // Find stored the place of the sounds of a library of the libraries folder: every voice whose
    // choice names that library, here and in every other instance, reads it again (the voice that
    // asked is switched back to it too); which voices those are is theirs to say.
    editorMessages->addHandler (kLibrarySoundsFoundKey, [] (const vesk::Msg& m)
                                {
                                    if (m.value.isString() && m.value.toString().isNotEmpty())
                                        sonaplex::audio::FindRegistry::shared().soundsFound (m.value.toString(), sonaplex::platform::getLibrariesFolder()); });
    // An editor saw a library's folder there (put back after it was gone): every voice that found
    // it gone, here and in every other instance, reads it again, so a name box shown without its
    // mark names a library that plays.
    editorMessages->addHandler (kLibraryFolderSeenKey, [] (const vesk::Msg& m)
                                {
                                    const auto root = sonaplex::platform::getLibrariesFolder();
                                    const auto tell = [&root] (const juce::var& name)
                                    {
                                        if (name.isString() && name.toString().isNotEmpty())
                                            sonaplex::audio::FindRegistry::shared().folderSeen (name.toString(), root);
                                    };
                                    if (const auto* names = m.value.getArray())
                                        for (const auto& name : *names)
                                            tell (name);
                                    else
                                        tell (m.value); });
    // An editor that opens shows missing audio files found while none was open; the user's
    // answer to the window forgets them.
    editorMessages->addHandler (kTellMissingAudioFilesKey, [this] (const vesk::Msg&)
                                { missingAudioFiles->showKept(); });
    editorMessages->addHandler (kMissingAudioFilesAnsweredKey, [this] (const vesk::Msg& m)
                                {
                                    if (m.value.isInt() || m.value.isInt64())
                                        missingAudioFiles->answered ((int) m.value); });
    // Answered here too: without audio the command would wait for a block that never comes.
    editorMessages->addHandler (AppMessageId::requestPrepareToPlayData, [this] (const vesk::Msg&)
                                {
                                    if (postsToMessageThread)
                                        prepareDataPending = true; });

    inputFifo = std::make_unique<vantric::AudioSampleFifo> (fifoSize);
    wetOutFifo = std::make_unique<vantric::AudioSampleFifo> (fifoSize);

    for (auto& fifo : dryFifo)
        fifo = std::make_unique<vantric::AudioSampleFifo> (fifoSize);

    for (auto& fifo : outFifo)
        fifo = std::make_unique<vantric::AudioSampleFifo> (fifoSize);

    rateSource.assign ((size_t) hopSize, 1.0f);
    silence.assign ((size_t) hopSize, 0.0f);
    wetBlock.assign ((size_t) maxSlice, 0.0f);
    postedInput.assign ((size_t) maxSlice, 0.0f);

    limiter.setThreshold (0.0f);
    limiter.setAttack (0.00001f);
    limiter.setRelease (0.0001f);

    // A library's sound is previewed as the voices read it: by what it holds, whatever its name.
    sampler.setFileOpener ([] (const juce::File& file)
                           { return corpusmaker::LibrarySoundFile::open (file).reader; });
    sampler.restart (1);
    sampler.setStartFraction (0.0f);
    sampler.setEndFraction (1.0f);
    sampler.setRateMode (0);

    const auto nonAutomatablePath = root.getChildPath (customData + "/" + kNonAutomatableParamTreeType);
    nonAutomatableParamPaths = std::make_unique<sonaplex::audio::NonAutomatableParamPaths> (nonAutomatablePath);
    nonAutomatableParamPaths->addListener (static_cast<sonaplex::audio::NonAutomatableParamPaths::AudioThreadListener*> (this));

    // Interned here: making an identifier on the audio thread would lock the string pool.
    const int switchOrder[] = {0, 1, 2, 4, 3};

    for (size_t k = 0; k < switchKeys.size(); ++k)
        switchKeys[k] = juce::Identifier (kNonAutomatablePropertyIds[switchOrder[k]]);

    transientKey = juce::Identifier (kVoiceControlPropertyIds[1]);

    compressor.setKnee (6.5f);
    compressor.setParameter (juce::String ("limiter"), juce::var (false));

    allocateBuffers();

    // Hosts read the latency before they prepare: it is the same from the start.
    processor.setLatencySamples (getLatency());

    if (postsToMessageThread)
        UsageAnalytics::getInstance()->startSessionOffThread (getAnalyticsPropertyId(), "Sonaplex Pro", kVersionText);

    startTimer (postIntervalMs);

    // Find's news comes on the message thread: an instance built there is whole now; one built on
    // a host's thread hears it once it opens to the message thread (instanceOpened).
    if (gate == nullptr)
        for (auto& voice : voices)
            voice->startHearingFind();
}

bool SonaplexProSubProcessor::stopWorkers (double deadlineMs)
{
    // A closed instance's voices hear Find's news no more: their loaders are stopping.
    for (auto& voice : voices)
        voice->stopHearingFind();

    // All are asked first, then waited for together: the loaders see it within a second while
    // the disk answers, and the preview's reader opens only regular files. One held by a disk
    // that stalls is waited for until the deadline only.
    for (auto& voice : voices)
        voice->getLoader().askToStop();

    auto& reader = sampler.getReadAheadThread();
    reader.signalThreadShouldExit();
    reader.notify();

    auto haveEnded = true;

    for (auto& voice : voices)
        haveEnded = voice->getLoader().waitUntilStopped (deadlineMs) && haveEnded;

    const auto leftMs = juce::jmax (0, (int) (deadlineMs - juce::Time::getMillisecondCounterHiRes()));
    return reader.waitForThreadToExit (leftMs) && haveEnded;
}

void SonaplexProSubProcessor::instanceOpened()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Only while the instance stays open: once the host closes it, news told before its workers
    // stop reaches none of its voices.
    for (auto& voice : voices)
        voice->startHearingFind ([instanceGate = gate]
                                 { return instanceGate == nullptr || instanceGate->isOpen(); });
}

SonaplexProSubProcessor::~SonaplexProSubProcessor()
{
    // Find's news, told on the message thread, reaches no voice whose listener (this) is going.
    for (auto& voice : voices)
        voice->stopHearingFind();
    stopTimer();
    editorMessages.reset();
    liveStoreRoot.removeListener (this);
}

void SonaplexProSubProcessor::prepareToPlay (double newRate, int maximumBlockSize, bool)
{
    const auto changed = newRate != currentRate || maximumBlockSize != hostBlockSize;
    currentRate = newRate > 0.0 ? newRate : 44100.0;
    hostBlockSize = maximumBlockSize;
    postedRate = newRate > 0.0 ? newRate : 0.0;

    if (changed && postsToMessageThread)
        prepareDataPending = true;

    for (auto& voice : voices)
        voice->prepare (newRate, hopSize);

    sampler.prepareToPlay (hopSize, currentRate);
    limiter.prepare (currentRate, hopSize);
    compressor.prepare (currentRate, hopSize);

    // Audio is stopped: the smoothed values may jump to where the host has put them, and again
    // at the first hop, to what the host restored since (JUCE's LV2 client prepares as it makes
    // the instance, before the state comes): no restored value is faded into from a default.
    for (int n = 0; n < numSlots; ++n)
        smoothed[(size_t) n] = slotTarget (n);
    smoothingFromPrepare = true;

    allocateBuffers();

    if (init.processor != nullptr && init.processor->getLatencySamples() != getLatency())
        init.processor->setLatencySamples (getLatency());
}

void SonaplexProSubProcessor::allocateBuffers()
{
    inputFifo->reset();
    wetOutFifo->reset();

    for (auto& fifo : dryFifo)
        fifo->reset();

    // One hop of silence ahead of the output keeps every path one hop late for any block size.
    for (auto& fifo : outFifo)
    {
        fifo->reset();
        fifo->write (silence.data(), hopSize);
    }

    wetOutFifo->write (silence.data(), hopSize);
    previewOut.clear();
    previewRead = hopSize;
    gateArmed = false;
    buffersAllocated = true;
}

void SonaplexProSubProcessor::stateRestored (const juce::String&)
{
    // What the voices load now answers the host's state, not a choice the user made before it.
    clearChoicesAwaitingIdentity();
}

float SonaplexProSubProcessor::slotTarget (int slot) const noexcept
{
    const auto& record = parameterTable[slot];

    if (record.audioValue == nullptr)
        return defaults[(size_t) slot];

    const auto value = record.audioValue->load (std::memory_order_relaxed);
    return std::isfinite (value) ? value : smoothed[(size_t) slot];
}

void SonaplexProSubProcessor::advanceSmoothing() noexcept
{
    // Four hundred steps of s = 0.01 t + 0.99 s, in one go; close enough snaps to the target.
    const auto keep = smoothingFromPrepare ? 0.0f : smoothingKeep;
    smoothingFromPrepare = false;
    for (int n = 0; n < numSlots; ++n)
    {
        const auto t = slotTarget (n);
        auto& s = smoothed[(size_t) n];
        s = t + (s - t) * keep;

        if (std::abs (s - t) <= 1.0e-6f * std::max (1.0f, std::abs (t)))
            s = t;
    }
}

void SonaplexProSubProcessor::handleMidi (const juce::MidiBuffer& midi) noexcept
{
    for (const auto event : midi)
    {
        if (event.numBytes < 3 || event.data == nullptr)
            continue;

        const auto status = event.data[0] & 0xf0;
        const int note = event.data[1];
        const int vel = event.data[2];
        const auto isOn = status == 0x90 && vel > 0;
        const auto isOff = status == 0x80 || (status == 0x90 && vel == 0);

        if ((!isOn && !isOff) || note < 48 || note > 84)
            continue;

        lastNote = note;

        if (isOn)
        {
            ++heldNotes;
            notePending = true;
        }
        else
        {
            heldNotes = std::max (0, heldNotes - 1);
        }

        noteHeld = heldNotes > 0;
        velocity = (float) vel * (1.0f / 127.0f);
    }
}

void SonaplexProSubProcessor::updateTarget() noexcept
{
    target.z = juce::jlimit (0.0f, 1.0f, smoothed[slotBandwidth]);
    const auto amplitude = smoothed[slotAmplitude];

    if (target.midiTriggering)
    {
        if (noteHeld)
            holdRemaining = holdSeconds;

        target.y = juce::jlimit (0.0f, 1.0f, (float) (lastNote - 48) / 36.0f);
        target.x = juce::jlimit (0.0f, 1.0f, velocity);
        target.triggered = notePending;
        notePending = false;
    }
    else
    {
        heldNotes = 0;
        target.y = juce::jlimit (0.0f, 1.0f, (smoothed[slotFrequency] + 1.0f) * 0.5f);
        target.x = amplitude;

        if (amplitude != lastAmplitude)
            holdRemaining = holdSeconds;
    }

    lastAmplitude = amplitude;
    target.holdActive = holdRemaining > 0.0f;
}

void SonaplexProSubProcessor::writeBoth (const float* left, const float* right, int n) noexcept
{
    dryFifo[0]->write (left, n);
    dryFifo[1]->write (right, n);
    inputFifo->write (left, n);
}

void SonaplexProSubProcessor::writeInput (const juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    const auto channels = buffer.getNumChannels();
    const auto* left = buffer.getReadPointer (0, start);
    const auto* right = channels > 1 ? buffer.getReadPointer (1, start) : left;

    float peak = 0.0f;

    for (int c = 0; c < channels; ++c)
        peak = std::max (peak, buffer.getMagnitude (c, start, n));

    auto allIdle = true;

    for (auto& voice : voices)
        allIdle = allIdle && voice->isSilent();

    if (allIdle && !gateArmed && peak > gateLevel)
    {
        // After a silence the voices' next hop starts at the first audible sample of channel 0
        // (the next block's first sample when only another channel is audible). What comes
        // before it ends the current hop early: that short hop runs through the whole road, so
        // every sample still leaves exactly one hop late and the latency never changes.
        gateArmed = true;
        int first = 0;

        while (first < n && std::abs (left[first]) <= gateLevel)
            ++first;

        writeBoth (left, right, first);

        while (inputFifo->getNumReady() >= hopSize)
            runHop (hopSize);

        if (const auto pending = inputFifo->getNumReady(); pending > 0)
            runHop (pending);

        writeBoth (left + first, right + first, n - first);
        return;
    }

    if (!allIdle)
        gateArmed = false;

    writeBoth (left, right, n);
}

void SonaplexProSubProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    const auto total = buffer.getNumSamples();
    const auto channels = buffer.getNumChannels();

    if (total <= 0 || channels <= 0)
        return;

    for (int c = 0; c < channels; ++c)
        sanitise (buffer.getWritePointer (c), total);

    holdRemaining = std::max (0.0f, holdRemaining - (float) (total / currentRate));
    handleMidi (midi);

    for (int start = 0; start < total; start += maxSlice)
    {
        const auto n = std::min (maxSlice, total - start);

        // The input is kept until its output is known: the two are posted as one pair.
        if (postsToMessageThread)
            juce::FloatVectorOperations::copy (postedInput.data(), buffer.getReadPointer (0, start), n);

        updateTarget();
        writeInput (buffer, start, n);

        while (inputFifo->getNumReady() >= hopSize)
            runHop (hopSize);

        // The FIFOs always hold what is needed: the output started one hop ahead.
        for (int c = 0; c < channels; ++c)
        {
            auto* out = buffer.getWritePointer (c, start);

            if (c < 2)
            {
                if (outFifo[(size_t) c]->read (out, n) != n)
                    juce::FloatVectorOperations::clear (out, n);
            }
            else
            {
                juce::FloatVectorOperations::clear (out, n);
            }
        }

        if (channels == 1)
        {
            float scratch[hopSize];

            for (int done = 0; done < n; done += hopSize)
                outFifo[1]->read (scratch, std::min (hopSize, n - done));
        }

        if (wetOutFifo->read (wetBlock.data(), n) != n)
            std::fill (wetBlock.begin(), wetBlock.begin() + n, 0.0f);

        if (postsToMessageThread)
            signalPosts.write (postedInput.data(), wetBlock.data(), n);
    }

    for (int c = 0; c < channels; ++c)
        sanitise (buffer.getWritePointer (c), total);
}

void SonaplexProSubProcessor::updatePadWeights() noexcept
{
    const auto x = smoothed[slotPadX];
    const auto y = smoothed[slotPadY];

    if (x == lastPadX && y == lastPadY)
        return;

    lastPadX = x;
    lastPadY = y;
    auto allAbove = true;
    float sum = 0.0f;

    for (size_t i = 0; i < (size_t) numVoices; ++i)
    {
        auto d = std::sqrt ((y - cornerY[i]) * (y - cornerY[i]) + (x - cornerX[i]) * (x - cornerX[i]));

        if (!std::isfinite (d))
            d = 0.0f;

        padWeight[i] = d >= 0.8f ? 0.0f : std::tanh ((0.8f - d) * 3.0f / 0.8f);
        allAbove = allAbove && padWeight[i] > 0.0f;
        sum += padWeight[i];
    }

    if (!allAbove)
        return;

    const auto mean = sum / (float) numVoices;
    const auto boost = mean <= 0.1f ? 0.2f : mean <= 0.2f ? 0.1f
                                         : mean <= 0.25f  ? 0.05f
                                                          : 0.0f;

    for (auto& w : padWeight)
        w += boost;
}

void SonaplexProSubProcessor::processHop (int m) noexcept
{
    // m is hopSize but for the short hop that ends the grid at the input gate. Views of m
    // samples over the hop buffers are built on the stack: no allocation.
    using Work = vesk::AudioWorkRecord::Work;
    const vesk::AudioWorkRecord::Timed timedHop (Work::hop);
    auto* wet = wetHop.getWritePointer (0);
    inputFifo->read (wet, m);
    dryFifo[0]->read (dryHop.getWritePointer (0), m);
    dryFifo[1]->read (dryHop.getWritePointer (1), m);

    advanceSmoothing();
    updatePadWeights();

    const auto& s = smoothed;
    juce::FloatVectorOperations::clear (outHop.getWritePointer (0), hopSize);
    auto* sum = outHop.getWritePointer (0);

    // The hop's magnitude, as each voice would measure it, measured once for all.
    float* wetChannels[] = {wet};
    const auto inputMagnitude = TessivDSP::magnitudeOf (juce::AudioBuffer<float> (wetChannels, 1, m), m);

    for (size_t i = 0; i < (size_t) numVoices; ++i)
    {
        auto& voice = *voices[i];
        TessivDSP::Parameters p;
        p.playbackSpeed = s[slotSpeed + i];
        p.variation = s[slotVariation];
        p.sensitivity = s[slotSensitivity + i];
        p.transientVariation = s[slotTransientVariation + i];
        p.thresholdDb = s[slotThreshold + i];
        p.attack = s[slotAttack + i];
        p.decay = s[slotDecay + i];
        p.transMainEngMix = s[slotMix + i];
        voice.updateParameters (p);
        voice.setTarget (target);

        auto* samples = voiceOut[i].getWritePointer (0);
        juce::FloatVectorOperations::copy (samples, wet, m);
        float* outChannels[] = {samples};
        // Every voice reads the transient engine's input from the one hop buffer: nothing writes
        // to it until all the voices have played.
        float* inChannels[] = {wet};
        juce::AudioBuffer<float> out (outChannels, 1, m), in (inChannels, 1, m);
        voice.processMainEngine (out, inputMagnitude);

        if (transientEngineOn[i])
            voice.processTransientEngine (out, in, inputMagnitude);

        const auto gain = s[slotVolume + i] * (1.0f - s[slotMute + i]) * padWeight[i];

        for (int k = 0; k < m; ++k)
            sum[k] += finiteOrZero (samples[k]) * gain;
    }

    const vesk::AudioWorkRecord::Timed timedEffects (Work::effects);
    for (int k = 0; k < 4; ++k)
        compressor.setParameter (k, s[slotCompressor + k]);

    compressor.setParameter (5, s[slotCompressor + 4]);
    compressor.setParameter (6, s[slotCompressor + 5]);

    {
        float* channel[] = {sum};
        juce::AudioBuffer<float> view (channel, 1, m);
        compressor.process (view);
    }

    sanitise (sum, m);
    wetOutFifo->write (sum, m);

    // The wet copy above holds the signal; outHop becomes the mix.
    juce::FloatVectorOperations::copy (wet, sum, m);
    const auto w = std::sqrt (juce::jlimit (0.0f, 1.0f, s[slotDryWet]));
    const auto g = s[slotMaster];

    for (int c = 0; c < 2; ++c)
    {
        const auto* dry = dryHop.getReadPointer (c);
        auto* out = outHop.getWritePointer (c);

        for (int k = 0; k < m; ++k)
            out[k] = (dry[k] * (1.0f - w) + w * wet[k]) * g;
    }

    renderPreview (outHop.getWritePointer (0), outHop.getWritePointer (1), m);

    {
        float* channels[] = {outHop.getWritePointer (0), outHop.getWritePointer (1)};
        juce::AudioBuffer<float> view (channels, 2, m);
        limiter.process (view);
    }

    outFifo[0]->write (outHop.getReadPointer (0), m);
    outFifo[1]->write (outHop.getReadPointer (1), m);
}

void SonaplexProSubProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    bypassed = true;
    processBlock (buffer, midi);
    bypassed = false;
}

void SonaplexProSubProcessor::runHop (int m) noexcept
{
    if (bypassed)
        passHopThrough (m);
    else
        processHop (m);
}

void SonaplexProSubProcessor::passHopThrough (int m) noexcept
{
    // The dry hop goes out as it came in; the voices, effects and preview rest meanwhile.
    inputFifo->read (wetHop.getWritePointer (0), m);

    for (int c = 0; c < 2; ++c)
    {
        dryFifo[(size_t) c]->read (dryHop.getWritePointer (c), m);
        outFifo[(size_t) c]->write (dryHop.getReadPointer (c), m);
    }

    wetOutFifo->write (silence.data(), m);
}

void SonaplexProSubProcessor::waitForPendingWork (double deadlineMs)
{
    for (auto& voice : voices)
        voice->waitForPendingLoad (deadlineMs);
}

void SonaplexProSubProcessor::renderPreview (float* left, float* right, int m) noexcept
{
    // The player renders whole hops; a short hop takes part of one and the next hop the rest.
    // Worked a stretch at a time: the gain's ramp sample by sample, then its steady value.
    for (int k = 0; k < m;)
    {
        if (previewRead >= hopSize)
        {
            previewOut.clear();
            float* outputs[] = {previewOut.getWritePointer (0), previewOut.getWritePointer (1)};
            float* rateChannels[] = {rateSource.data()};
            float** rates = rateChannels;
            sampler.getNextAudioBlock (outputs, 0, 0, hopSize, 2, &rates);
            previewRead = 0;
        }

        const auto count = std::min (m - k, hopSize - previewRead);
        const auto* l = previewOut.getReadPointer (0, previewRead);
        const auto* r = previewOut.getReadPointer (1, previewRead);
        auto* outLeft = left + k;
        auto* outRight = right + k;
        int i = 0;

        for (; i < count && previewGainSteps > 0; ++i)
        {
            previewGain += previewGainStep;
            --previewGainSteps;
            const auto mono = finiteOrZero ((l[i] + r[i]) * 0.5f) * previewGain;
            outLeft[i] += mono;
            outRight[i] += mono;
        }

        if (i < count)
        {
            previewGain = previewGainTarget;
            const auto gain = previewGain;

            for (; i < count; ++i)
            {
                const auto mono = finiteOrZero ((l[i] + r[i]) * 0.5f) * gain;
                outLeft[i] += mono;
                outRight[i] += mono;
            }
        }

        previewRead += count;
        k += count;
    }
}

void SonaplexProSubProcessor::handleCriticalThreadMessage (const vesk::Msg& message) noexcept
{
    switch (message.id)
    {
        case AppMessageId::previewFile:
            if (message.value.isString())
            {
                sampler.loadFile (message.value.toString(), false);
                sampler.prepareToPlay (hopSize, currentRate);
                sampler.restart (0);
            }
            break;
        case AppMessageId::stopPreview:
            sampler.restart (1);
            sampler.unloadFile();
            break;
        case AppMessageId::previewStart:
            sampler.setStartFraction (juce::jlimit (0.0f, 1.0f, finiteOrZero ((float) (double) message.value)));
            break;
        case AppMessageId::previewEnd:
            sampler.setEndFraction (juce::jlimit (0.0f, 1.0f, finiteOrZero ((float) (double) message.value)));
            break;
        case AppMessageId::previewVolume:
        {
            const auto value = finiteOrZero ((float) (double) message.value);

            if (value != previewGainTarget)
            {
                previewGainTarget = value;
                previewGainSteps = previewGainLength;
                previewGainStep = (value - previewGain) / (float) previewGainLength;
            }
            break;
        }
        case AppMessageId::requestPrepareToPlayData:
            if (postsToMessageThread)
                prepareDataPending = true;
            break;
        default:
            break;
    }
}

void SonaplexProSubProcessor::send (int id, const juce::var& value)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (postsToMessageThread && messageRouter != nullptr)
        messageRouter->sendMessage ({id, value});
}

void SonaplexProSubProcessor::timerCallback()
{
    deliverPosts();
    readAudioBudgetSetting();
    reportOutcomes();
}

void SonaplexProSubProcessor::readAudioBudgetSetting()
{
    static const juce::Identifier key (sonaplex::audio::DecodedAudioBudget::settingKey);
    // The instance's own settings, which follow the file as every instance's do: the process's
    // oldest may be an instance already retired, waiting for the message thread to destroy it.
    const auto value = settings != nullptr ? settings->getProperty (key) : vesk::getConfigValue (key);
    audioBudget->setLimitFromSetting (value.isVoid() ? 0.0 : (double) value);
}

void SonaplexProSubProcessor::deliverPosts()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // No rate is told before the host gives one: the library view lists a library at a rate
    // the library has until then.
    if (prepareDataPending.exchange (false) && postedRate.load() > 0.0)
        send (prepareToPlayDataId, postedRate.load());

    // Each block's input, then its output: the visualiser pairs them as they come.
    juce::var input, output;

    while (signalPosts.readPair (input, output))
    {
        send (inputKeyId, input);
        send (bufferKeyId, output);
    }
}

void SonaplexProSubProcessor::loadingStarted()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto deadlineMs = juce::Time::getMillisecondCounterHiRes() + outcomeBoundMs;
    for (auto& voice : voices)
        voice->beginOutcomeRound (deadlineMs);
}

void SonaplexProSubProcessor::reportOutcomes()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& voice : voices)
        voice->tellOutcomeRound (outcomeBoundMs / 1000.0);
}

bool SonaplexProSubProcessor::isWaitingForOutcomes() const noexcept
{
    return std::any_of (voices.begin(), voices.end(), [] (const auto& voice)
                        { return voice->isOutcomeRoundOpen(); });
}

void SonaplexProSubProcessor::voiceStateTold (int v, sonaplex::audio::LoadTeller::VoiceState state, const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using State = sonaplex::audio::LoadTeller::VoiceState;
    if (v < 0 || v >= numVoices)
        return;
    switch (state)
    {
        case State::ready:
            send (AppMessageId::voiceLibraryReady, v);
            break;
        case State::failed:
            send (voiceLibraryFailedId, juce::Array<juce::var>{v, text});
            break;
        case State::unchanged:
            send (AppMessageId::voiceLibraryUnchanged, v);
            break;
        case State::readingAgain:
            send (voiceLibraryReadAgainId, v);
            break;
        case State::waiting:
            send (voiceLibraryWaitingId, juce::Array<juce::var>{v, text});
            break;
        case State::none:
            break;
    }
}

void SonaplexProSubProcessor::loadErrorReported (const juce::String&, const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    UsageAnalytics::getInstance()->sendException (message);
}

void SonaplexProSubProcessor::libraryOutcome (int v, const sonaplex::audio::LoadReport& outcome)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (v < 0 || v >= numVoices)
        return;
    missingAudioFiles->outcome (v, outcome);
    keepLibraryIdentity (v, outcome, choiceAwaitsIdentity[(size_t) v].load());
    if (outcome.isCurrent)
        choiceAwaitsIdentity[(size_t) v] = false;
}

void SonaplexProSubProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A load begins for restores and presets too (8008), so the store's own word decides: a
    // library named as news is the user's, and what its load takes of it is part of that change;
    // one named quietly (a restore, a preset the host applied, the default) is not, and what it
    // loads is the plug-in's own bookkeeping.
    if (property != juce::Identifier (kLibraryPropertyIds[0]))
        return;
    for (size_t v = 0; v < chosenLibraryNodes.size(); ++v)
        if (tree == chosenLibraryNodes[v].find())
            choiceAwaitsIdentity[v] = init.instance != nullptr && !init.instance->getStore().areChangesQuiet();
}

void SonaplexProSubProcessor::clearChoicesAwaitingIdentity() noexcept
{
    for (auto& awaits : choiceAwaitsIdentity)
        awaits = false;
}

void SonaplexProSubProcessor::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    // A state swapped in whole (a restore, a preset) names every voice's library anew.
    if (parent == liveStoreRoot)
        clearChoicesAwaitingIdentity();
}

void SonaplexProSubProcessor::keepLibraryIdentity (int v, const sonaplex::audio::LoadReport& outcome, bool isUsersChoice)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The instance's store, never the host's processor: the host may be deleting that on its own
    // thread while this runs.
    if (!outcome.flag || outcome.soundsDigest.isEmpty() || init.instance == nullptr)
        return;
    // Only for the library the node names now: a load of one named before says nothing of it.
    auto node = chosenLibraryNodes[(size_t) v].find();
    const auto path = node.getProperty (kLibraryPropertyIds[0]).toString();
    if (!node.isValid() || sonaplex::audio::PathSpelling::normalisedPath (path) != sonaplex::audio::PathSpelling::normalisedPath (outcome.libraryPath))
        return;
    const auto kept = sonaplex::audio::LibraryIdentity::keptIdentity (outcome.soundsDigest, path);
    const juce::Identifier key (kLibraryPropertyIds[7]);
    // Only a node that has the property (every restore gives it one) is written: a property new
    // to the store makes the audio thread's copy anew, and voices playing would look at their
    // libraries on disk again for it.
    if (kept.isEmpty() || !node.hasProperty (key) || node.getProperty (key).toString() == kept)
        return;
    // Answering the user's choice, it is news with that choice: a host that saves only a session
    // it was told changed saves it with what the load took. Otherwise it is the plug-in's own
    // bookkeeping: the session is as the user left it, so the host is not told that it changed.
    std::optional<vesk::Store::QuietChanges> quiet;
    if (!isUsersChoice)
        quiet.emplace (init.instance->getStore());
    node.setProperty (key, kept, nullptr);
}

void SonaplexProSubProcessor::librarySoundsChanged (int v, const juce::String& libraryPath)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (v >= 0 && v < numVoices)
        missingAudioFiles->soundsChanged (v, libraryPath);
}

void SonaplexProSubProcessor::audioFilesMissing (int v, const juce::String& libraryName, const sonaplex::audio::LoadReport::MissingFiles& files, bool isNews)
{
    JUCE_ASSERT_MESSAGE_THREAD
    missingAudioFiles->found (v, libraryName, files, isNews);
}

void SonaplexProSubProcessor::transientEngineSwitched (sonaplex::audio::VoiceAudioControlsPaths& paths, bool isOn)
{
    for (size_t i = 0; i < voiceControls.size(); ++i)
        if (voiceControls[i].get() == &paths)
            transientEngineOn[i] = isOn;
}

void SonaplexProSubProcessor::mainEngineSwitched (sonaplex::audio::VoiceAudioControlsPaths& paths, bool isOn)
{
    for (size_t i = 0; i < voiceControls.size(); ++i)
        if (voiceControls[i].get() == &paths)
            mainEngineOn[i] = isOn;
}

void SonaplexProSubProcessor::voiceTreeReplaced()
{
    for (auto& controls : voiceControls)
    {
        const auto node = controls->getNode();
        transientEngineSwitched (*controls, node.isValid() ? (bool) node.getProperty (transientKey, true) : true);
    }
}

void SonaplexProSubProcessor::nonAutomatableParamsChanged (sonaplex::audio::NonAutomatableParamPaths& paths)
{
    if (&paths != nonAutomatableParamPaths.get())
        return;

    const auto node = paths.getNode();

    if (!node.isValid())
        return;

    target.dynamicMode = (bool) node.getProperty (switchKeys[0]);
    target.keepActive = (bool) node.getProperty (switchKeys[1]);
    target.midiTriggering = (bool) node.getProperty (switchKeys[2]);
    compressor.setOn ((bool) node.getProperty (switchKeys[3], true));
    compressor.setAutoGain ((bool) node.getProperty (switchKeys[4]));
}

void SonaplexProSubProcessor::presetChanged()
{
    if (nonAutomatableParamPaths != nullptr)
        nonAutomatableParamsChanged (*nonAutomatableParamPaths);
}
