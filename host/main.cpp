// Vantra desktop host: process set-up, the main window, the platform plug-ins.

#include "main.h"

#include "app_window.h"
#include "bundle.h"
#include "command_line.h"
#include "plugins/push_messaging_core.h"
#include "plugins/url_launcher.h"
#include "single_instance.h"
#include "status_tray_icon.h"

#include <QApplication>
#include <QDateTime>
#include <cstdio>
#include <memory>

#ifdef VANTRA_HAVE_SECURE_STORAGE
#include "encrypted_file_store.h"
#endif

#ifdef Q_OS_WIN
#include <io.h>
#include <objbase.h>
#include <windows.h>

namespace {
// Output goes to the parent's console, or to a new one under a debugger.
void attachConsole()
{
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) {
        if (::AllocConsole()) {
            FILE *unused = nullptr;
            if (freopen_s(&unused, "CONOUT$", "w", stdout))
                _dup2(_fileno(stdout), 1);
            if (freopen_s(&unused, "CONOUT$", "w", stderr))
                _dup2(_fileno(stdout), 2);
            std::ios::sync_with_stdio();
        }
    }
}
} // namespace
#endif

int main(int argc, char *argv[])
{
    const qint64 processStartMs = QDateTime::currentMSecsSinceEpoch();
#ifdef Q_OS_WIN
    attachConsole();
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#endif
    // Options first: --version and --help need no display.
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    const HostCommandLine line = HostCommandLine::parse(words);
    if (line.exit) {
        std::fputs(line.output.toLocal8Bit().constData(), stdout);
        std::fputs(line.error.toLocal8Bit().constData(), stderr);
        return line.exitCode;
    }
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // A widgets application for the tray's menu; the window itself is Qt Quick.
    QApplication application(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Corvexa"));
    QGuiApplication::setApplicationName(QStringLiteral("Vantra"));
    QGuiApplication::setApplicationVersion(QStringLiteral(VANTRA_VERSION "+" VANTRA_BUILD_NUMBER));

    SingleInstance instance;
    if (instance.handOver())
        return 0;
    instance.listen();

    // Arguments arrive as UTF-8 through Qt on every platform.
    const BundleDescription bundle
        = BundleDescription::fromFolder(QStringLiteral("data"), application.arguments());

    // Plug-ins in registration order: push-messaging core, secure store, URL launcher.
    // They outlive the window, so nothing in the app can reach a destroyed one.
    InertPushMessagingCore pushMessagingCore;
#ifdef VANTRA_HAVE_SECURE_STORAGE
    auto secureStore = vantra::platform::EncryptedFileStore::createDefault();
    // The keychain look-up overlaps creating the window and loading the UI.
    secureStore->preload();
#endif
    DesktopUrlLauncher urlLauncher;
    // Without a tray on the desktop the program is as before: a window and nothing more.
    std::unique_ptr<DesktopStatusTray> statusTray;
    if (DesktopStatusTray::available())
        statusTray = std::make_unique<DesktopStatusTray>();

    AppWindow window(bundle);
    if (!window.createAndShow(QStringLiteral("Vantra"), QPoint(10, 10), QSize(1280, 720)))
        return 1;
    QObject::connect(&instance, &SingleInstance::showRequested, [&window] {
        if (QQuickView *view = window.view()) {
            view->showNormal();
            view->raise();
            view->requestActivate();
        }
    });

    VantraHostContext context;
    context.entrypointArguments = bundle.entrypointArguments;
    context.assetFolder = bundle.assetFolder;
    context.processStartMs = processStartMs;
    context.pushMessagingCore = &pushMessagingCore;
#ifdef VANTRA_HAVE_SECURE_STORAGE
    context.secureStore = secureStore.get();
#endif
    context.urlLauncher = &urlLauncher;
    context.statusTray = statusTray.get();
    if (!window.startApp(context))
        return 1;

    const int code = QGuiApplication::exec();
#ifdef Q_OS_WIN
    ::CoUninitialize();
#endif
    return code;
}
