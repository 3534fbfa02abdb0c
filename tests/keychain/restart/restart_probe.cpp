// Starts the app library the way the host does (same organisation, same
// secure store with its key in the OS keychain), without a visible window.
//   restart_probe set    sets preferences through the running SystemService
//   restart_probe check  prints what the running SystemService and login page show
#include "encrypted_file_store.h"
#include "main.h"
#include "src/system/system_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <cstdio>
#include <qcoro/qcorotask.h>

using namespace vantra;

namespace {

// Depth-first search for the first visible item with that name; the children of invisible items
// are still searched; a null root gives null.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// Flushes after every line so a process reading the pipe sees each line before this one exits.
void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Exits only after the flush completes, so the values written in set mode reach the store's file
// before the process ends; it then reports whether the store is persistent.
QCoro::Task<void> flushAndQuit(platform::EncryptedFileStore *store)
{
    co_await store->flush();
    print(QStringLiteral("persistent=%1")
              .arg(store->isPersistent() ? QStringLiteral("true") : QStringLiteral("false")));
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    // Set before createDefault, whose folder comes from these names.
    QGuiApplication::setOrganizationName(QStringLiteral("Corvexa"));
    QGuiApplication::setApplicationName(QStringLiteral("Vantra"));
    const QString mode = application.arguments().value(1);
    // Exit code 2 means a bad argument, 1 a failed start or a login page that never appeared, 0
    // success.
    if (mode != QLatin1String("set") && mode != QLatin1String("check")) {
        std::fprintf(stderr, "usage: restart_probe set|check\n");
        return 2;
    }

    auto store = platform::EncryptedFileStore::createDefault();
    QQuickView view;
    view.resize(1280, 720);
    VantraHostContext context;
    context.view = &view;
    context.processStartMs = QDateTime::currentMSecsSinceEpoch();
    context.secureStore = store.get();
    if (!vantra_app_main(&context))
        return 1;
    view.show();

    // Watchdog: if the poll has not exited within 30 s, the probe ends with code 1.
    QTimer::singleShot(30000, &application, [] {
        std::fprintf(stderr, "restart_probe: the login page did not appear\n");
        QCoreApplication::exit(1);
    });
    QTimer poll;
    poll.setInterval(20);
    // Every 20 ms until SystemService is ready and the login button is visible; each mode stops
    // the poll so its work runs once.
    QObject::connect(&poll, &QTimer::timeout, &application, [&] {
        SystemService *system = SystemService::instanceIfReady();
        QQuickItem *login = findItem(view.rootObject(), QStringLiteral("LoginPage_Button_LogIn"));
        if (!system || !login)
            return;
        if (mode == QLatin1String("set")) {
            system->setLocaleCode(QStringLiteral("de_DE"));
            system->setThemeMode(SystemService::ThemeMode::Dark);
            system->addFavoriteArea(QStringLiteral("SentinelArea7f3a"));
            system->setRememberedCredentials(
                true, QStringLiteral("anna.sentinel@example.org"), QStringLiteral("SentinelPass91c2"));
            poll.stop();
            // In set mode, exiting is left to flushAndQuit.
            flushAndQuit(store.get());
            return;
        }
        poll.stop();
        print(QStringLiteral("locale=") + system->localeCode());
        print(QStringLiteral("theme=")
            + (system->isDarkTheme() ? QStringLiteral("dark") : QStringLiteral("light")));
        print(QStringLiteral("favorites=") + system->getFavoriteAreas().join(QLatin1Char(',')));
        print(QStringLiteral("remember=")
            + (system->rememberCredentials() ? QStringLiteral("true") : QStringLiteral("false")));
        print(QStringLiteral("loginName=") + system->loginName());
        // The password itself is never printed.
        print(QStringLiteral("passwordMatches=")
            + (system->password() == QLatin1String("SentinelPass91c2") ? QStringLiteral("true")
                                                                       : QStringLiteral("false")));
        print(QStringLiteral("loginButton=") + QQmlProperty::read(login, QStringLiteral("text")).toString());
        print(QStringLiteral("persistent=%1")
                  .arg(store->isPersistent() ? QStringLiteral("true") : QStringLiteral("false")));
        QCoreApplication::exit(0);
    });
    poll.start();
    return QGuiApplication::exec();
}
