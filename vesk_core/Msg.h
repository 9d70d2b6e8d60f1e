#pragma once

// Kept so that older includes of the message type keep compiling.
#include <vesk_core/messaging/Msg.h>
