#pragma once

#include "platform/platform_plugins.h"

// Push messaging exists on phones only; the desktop registers this inert core.
class InertPushMessagingCore final : public vantra::platform::PushMessagingCore {
public:
    bool isSupported() const override { return false; }
};
