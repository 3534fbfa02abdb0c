#pragma once

#include "platform/platform_plugins.h"

// Opens addresses in the user's browser.
class DesktopUrlLauncher final : public vantra::platform::UrlLauncher {
public:
    bool canLaunch(const QUrl &url) override;
    bool launch(const QUrl &url) override;
};
