/*
 * Answers platform questions from compile-time macros and environment queries from a single
 * process-wide snapshot. The snapshot is copied from the system environment when any environment
 * accessor is first used and is not re-read, so later changes to the real environment stay unseen.
 * The testing override replaces the snapshot in place.
 */
#include "safeplatformaccess.h"

#include <QProcessEnvironment>

namespace vantra {

namespace {
QHash<QString, QString> &environmentStorage()
{
    // A function-local static is initialised once, on first call, and C++ makes that
    // initialisation thread-safe.
    static QHash<QString, QString> env = [] {
        QHash<QString, QString> result;
        const auto system = QProcessEnvironment::systemEnvironment();
        for (const QString &key : system.keys())
            result.insert(key, system.value(key));
        return result;
    }();
    return env;
}
} // namespace

bool SafePlatform::isWindows()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

bool SafePlatform::isAndroid()
{
#ifdef Q_OS_ANDROID
    return true;
#else
    return false;
#endif
}

bool SafePlatform::isIOS()
{
#ifdef Q_OS_IOS
    return true;
#else
    return false;
#endif
}

bool SafePlatform::isMacOS()
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

bool SafePlatform::isLinux()
{
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    return true;
#else
    return false;
#endif
}

bool SafePlatform::isDesktop()
{
    return isWindows() || isLinux() || isMacOS();
}

const QHash<QString, QString> &SafePlatform::environment()
{
    return environmentStorage();
}

std::optional<QString> SafePlatform::env(const QString &name)
{
    const auto &e = environmentStorage();
    auto it = e.constFind(name);
    if (it == e.constEnd())
        return std::nullopt;
    return it.value();
}

std::optional<QString> SafePlatform::developerSetting(const QString &name)
{
    auto value = env(name);
    // A value that is empty or only whitespace counts as unset, just as a missing variable does.
    if (value && value->trimmed().isEmpty())
        return std::nullopt;
    return value;
}

void SafePlatform::overrideEnvironmentForTesting(const QHash<QString, QString> &environment)
{
    // The new map replaces the old one rather than merging into it, so keys missing from it read
    // as unset afterwards; references from environment() see the new contents.
    environmentStorage() = environment;
}

} // namespace vantra
