#include "ServerTextReader.h"

#include <juce_events/juce_events.h>

#include <curl/curl.h>

// JUCE's web streams cannot be cancelled safely while they connect, so a reader could only wait
// out its time-out; this reader drives libcurl (the library those streams use) through a multi
// handle, whose wake-up ends a read at once when the reader is destroyed.

namespace
{
struct Transfer
{
    juce::MemoryBlock body;
    size_t maximumBytes = 0;
    bool isTooLong = false;
};

size_t appendBody (char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*> (user);
    const auto bytes = size * count;

    if (transfer.body.getSize() + bytes > transfer.maximumBytes)
    {
        // Returning less than given makes libcurl stop the transfer.
        transfer.isTooLong = true;
        return 0;
    }

    transfer.body.append (data, bytes);
    return bytes;
}

bool isUtf16 (const juce::MemoryBlock& body)
{
    const auto* bytes = static_cast<const juce::uint8*> (body.getData());
    return body.getSize() >= 2
           && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
               || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes));
}
} // namespace

ServerTextReader::ServerTextReader (const juce::URL& addressToRead, int timeout, size_t maximum, Callback callback)
    : juce::Thread ("Server Text")
    , address (addressToRead.toString (true))
    , timeoutMs (timeout)
    , maximumBytes (maximum)
    , onFinished (std::move (callback))
    , multiHandle (curl_multi_init())
    , token (std::make_shared<ServerTextReader*> (this))
    , weakToken (token)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!startThread())
        post ({});
}

ServerTextReader::~ServerTextReader()
{
    JUCE_ASSERT_MESSAGE_THREAD
    token.reset();
    signalThreadShouldExit();

    if (multiHandle != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (multiHandle));

    // The wake-up ends the poll at once and libcurl resolves names asynchronously, so the thread
    // returns promptly; it is waited for, never killed.
    stopThread (-1);

    if (multiHandle != nullptr)
        curl_multi_cleanup (static_cast<CURLM*> (multiHandle));
}

std::optional<juce::String> ServerTextReader::decode (const juce::MemoryBlock& body)
{
    if (!isUtf16 (body))
        for (size_t i = 0; i < body.getSize(); ++i)
            if (body[i] == 0)
                return std::nullopt;

    return juce::String::createStringFromData (body.getData(), (int) body.getSize());
}

void ServerTextReader::run()
{
    post (readReply());
}

void ServerTextReader::post (std::optional<juce::String> text)
{
    juce::MessageManager::callAsync ([weakToken = weakToken, text = std::move (text)]
                                     {
                                         if (const auto reader = weakToken.lock())
                                             (*reader)->deliver (text); });
}

std::optional<juce::String> ServerTextReader::readReply()
{
    auto* multi = static_cast<CURLM*> (multiHandle);
    auto* easy = multi != nullptr ? curl_easy_init() : nullptr;

    if (easy == nullptr)
        return std::nullopt;

    Transfer transfer;
    transfer.maximumBytes = maximumBytes;

    curl_easy_setopt (easy, CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, (long) timeoutMs);
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, &transfer);

    auto result = CURLE_FAILED_INIT;

    if (curl_multi_add_handle (multi, easy) == CURLM_OK)
    {
        int running = 1;

        while (running > 0 && !threadShouldExit())
        {
            if (curl_multi_perform (multi, &running) != CURLM_OK)
                break;

            if (running > 0)
                curl_multi_poll (multi, nullptr, 0, 1000, nullptr);
        }

        int queued = 0;

        while (auto* message = curl_multi_info_read (multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                result = message->data.result;

        curl_multi_remove_handle (multi, easy);
    }

    long status = 0;
    curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup (easy);

    if (result != CURLE_OK || status != 200 || transfer.isTooLong || threadShouldExit())
        return std::nullopt;

    return decode (transfer.body);
}

void ServerTextReader::deliver (std::optional<juce::String> text)
{
    if (hasDelivered)
        return;

    hasDelivered = true;

    // A copy: the callback may destroy this reader.
    const auto callback = onFinished;

    if (callback)
        callback (std::move (text));
}
