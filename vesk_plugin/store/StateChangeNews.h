#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace vesk
{
class Store;

/** Tells that the state the host saves has changed: any change under the store's "/current",
    a swap of "current" and its host parameters ("/current/params") included, except an empty node
    added (a watcher making the path it looks at) and except while the store's changes are quiet
    (Store::QuietChanges), as they are while the host's own values are written in. A parameter the
    user moves reaches the host as a parameter change too, but an LV2 host may take that for no
    change of its session: only this news tells it the session must be saved.
    Built on the message thread, or on the thread that builds the store's instance before the
    message thread runs anything of it; message thread only from then on.

    The news is told from the message loop, once for all the changes made before it runs; news
    not yet told when this is destroyed is dropped.

    A host may hear the news only later: an LV2 host hears it from the plug-in's next audio
    block, and one that runs nothing while stopped not before it plays. What is told counts as
    unheard until the host ran the plug-in (or saved its state) after it was told, unless the host
    hears it as it is told (setHostHearsAtOnce); hasUnheardNews says so, for the editor to show. */
class StateChangeNews : private juce::ValueTree::Listener,
                        private juce::AsyncUpdater
{
public:
    /** Listens to the store's tree; tell is called with every news. The store must outlive this. */
    StateChangeNews (Store& storeToWatch, std::function<void()> tell);

    /** Stops listening and drops news not yet told. */
    ~StateChangeNews() override;

    /** How many times the news has been told. */
    int getNumTold() const noexcept { return numTold; }

    /** Whether the host hears the news as it is told (a VST3 host, or no host): then nothing
        is ever unheard. Message thread. */
    void setHostHearsAtOnce (bool hearsAtOnce) noexcept { hostHearsAtOnce = hearsAtOnce; }

    /** Any thread, lock-free (the audio thread too): the host has heard all the news told so far,
        as it does when it runs the plug-in, or saves its state, after the news was told. */
    void hostHeard() noexcept { hostHeardUpTo (getToldCount()); }

    /** Any thread, lock-free: the host has heard the news told up to the count told (getToldCount
        then), as it does when it saves a state taken at that count. */
    void hostHeardUpTo (uint32_t told) noexcept;

    /** Any thread: how many times news was told (wrapping), for hostHeardUpTo. */
    uint32_t getToldCount() const noexcept { return toldCount.load (std::memory_order_acquire); }

    /** Any thread: whether news told has not reached the host yet. */
    bool hasUnheardNews() const noexcept { return heardCount.load (std::memory_order_acquire) != toldCount.load (std::memory_order_acquire); }

private:
    bool isInSavedState (const juce::ValueTree& tree) const;
    void noteChange (bool inSavedState);
    void handleAsyncUpdate() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;

    Store& store;
    juce::ValueTree root;
    std::function<void()> tellHost;
    int numTold = 0;
    bool hostHearsAtOnce = false;
    // Counted after the host was told, so a block that sees a count runs after the telling.
    std::atomic<uint32_t> toldCount{0}, heardCount{0};

    JUCE_DECLARE_NON_COPYABLE (StateChangeNews)
};
} // namespace vesk
