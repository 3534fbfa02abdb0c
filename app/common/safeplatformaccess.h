#pragma once

#include "app_export.h"

#include <QHash>
#include <QString>
#include <optional>

namespace vantra {

// The app's one place for platform checks and the process environment.
class APP_EXPORT SafePlatform {
public:
    static bool isWindows();
    static bool isAndroid();
    static bool isIOS();
    static bool isMacOS();
    static bool isLinux();
    // The desktop host (Windows, Linux or macOS): no push messaging, local log folder.
    static bool isDesktop();

    static const QHash<QString, QString> &environment();
    static std::optional<QString> env(const QString &name);

    // Developer settings (tests and demo only).
    static std::optional<QString> developerSetting(const QString &name);

    // Tests replace the environment snapshot.
    static void overrideEnvironmentForTesting(const QHash<QString, QString> &environment);
};

} // namespace vantra
