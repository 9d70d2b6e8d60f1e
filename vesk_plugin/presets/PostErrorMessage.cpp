#include "PostErrorMessage.h"

#include <vesk_core/messaging/MessageRouter.h>

namespace vesk
{
void postErrorMessage (MessageRouter& router, const juce::String& text)
{
    router.sendMessage (Msg{router.getMessageId ("notify/error"), juce::var (text)});
}
} // namespace vesk
