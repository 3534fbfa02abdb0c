/*
 * Starts the application inside a host. vantra_app_main registers the host's plug-ins, loads the
 * bundled fonts and the Material style, loads Main.qml into the host's view and then starts
 * ServiceProvider. ServiceProvider is a process-wide singleton shared with QML. Its start launches
 * a coroutine that awaits the system and authentication services, follows the theme while the
 * system service loads, and then reports Running or Failed through its state. Each change of the
 * system service runs applyLocale, which swaps translators and retranslates the engine.
 */
#include "main.h"

#include "authentication/authentication_service.h"
#include "common/logger.h"
#include "common/safeplatformaccess.h"
#include "common/ui_bridge.h"
#include "src/notifications/tray_status.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSEngine>
#include <QLibraryInfo>
#include <QPalette>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>
#include <QResource>

namespace vantra {

ServiceProvider::ServiceProvider(QObject *parent)
    : QObject(parent)
{
    // A plain QCoreApplication has no palette, so the guess is taken only under a GUI application:
    // a window lightness below 128 counts as dark.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_darkTheme = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void ServiceProvider::followTheme(const SystemService *system)
{
    // Emits only on a real change; a null service is ignored.
    if (!system || system->isDarkTheme() == m_darkTheme)
        return;
    m_darkTheme = system->isDarkTheme();
    emit darkThemeChanged();
}

ServiceProvider *ServiceProvider::instance()
{
    // Created on first call and never deleted; create hands QML the same object under C++
    // ownership.
    static ServiceProvider *provider = new ServiceProvider();
    return provider;
}

ServiceProvider *ServiceProvider::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

void ServiceProvider::start()
{
    // Only the first call starts the services.
    if (m_started)
        return;
    m_started = true;
    // The returned task isn't awaited. The coroutine runs until its first suspension and goes on
    // when the services arrive.
    obtainServices();
}

QCoro::Task<void> ServiceProvider::obtainServices()
{
    SystemService *system = nullptr;
    AuthenticationService *provider = nullptr;
    try {
        auto pending = SystemService::getInstance();
        // The loading instance, if there is one, is followed for the theme before the await ends,
        // so the UI can turn dark before the system service is ready.
        if (auto *loading = SystemService::instanceLoading()) {
            followTheme(loading);
            connect(loading, &SystemService::changed, this, [this, loading] { followTheme(loading); });
        }
        system = co_await std::move(pending);
        // In the background: the login page may show first and gives way to the dashboard once
        // the stored session is back.
        system->tryRestoreSession();
        // If either await fails, control lands in the catch, which sets state to Failed and skips
        // the locale setup and the session loss monitor.
        provider = co_await AuthenticationService::getInstance();
    } catch (const std::exception &error) {
        logger().e(
            QStringLiteral("Failed to initialize"), QString::fromUtf8(error.what()), currentStackTrace());
        m_state = State::Failed;
        emit stateChanged();
        co_return;
    }
    // Applied now and again on each change of the system service; the name check below makes
    // repeats return early.
    applyLocale();
    connect(system, &SystemService::changed, this, &ServiceProvider::applyLocale);
    SessionLossMonitor::start(provider, system);
    m_state = State::Running;
    emit stateChanged();
}

void ServiceProvider::applyLocale()
{
    auto *system = SystemService::instanceIfReady();
    if (!system)
        return;
    const QLocale effective = system->getEffectiveLocale();
    // Only English and German exist; anything else shows English.
    const QString name
        = effective.language() == QLocale::German ? QStringLiteral("de_DE") : QStringLiteral("en_US");
    // If the language is unchanged, the translators are left alone.
    if (name == m_installedLocale)
        return;
    m_installedLocale = name;
    // Translators are removed before the unique pointers free them, so the application never holds
    // a freed one.
    if (m_appTranslator)
        QCoreApplication::removeTranslator(m_appTranslator.get());
    if (m_qtTranslator)
        QCoreApplication::removeTranslator(m_qtTranslator.get());
    m_appTranslator.reset();
    m_qtTranslator.reset();
    // The default locale changes even if no translation file loads, so number formats still follow
    // the choice.
    QLocale::setDefault(QLocale(name));
    if (name == QLatin1String("de_DE")) {
        auto app = std::make_unique<QTranslator>();
        // If the load fails, no translator is kept and the texts stay English.
        if (app->load(QStringLiteral(":/i18n/vantra_de.qm"))) {
            QCoreApplication::installTranslator(app.get());
            m_appTranslator = std::move(app);
        }
        auto qt = std::make_unique<QTranslator>();
        // Loads Qt's own translations with prefix "qt" and separator "_" from Qt's translations
        // folder.
        if (qt->load(QLocale(name), QStringLiteral("qt"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(qt.get());
            m_qtTranslator = std::move(qt);
        }
    }
    // retranslate refreshes the QML text bindings; without an engine only C++ lookups see the new
    // language.
    if (m_engine)
        m_engine->retranslate();
}

QStringList loadBundledFonts()
{
    QStringList families;
    for (const char *font : { ":/assets/fonts/Roboto-Regular.ttf", ":/assets/fonts/Roboto-Medium.ttf",
             ":/assets/fonts/Roboto-Bold.ttf", ":/assets/fonts/MaterialIcons-Regular.ttf" }) {
        const QString path = QString::fromLatin1(font);
        const QResource resource(path);
        // Stored uncompressed: the font database reads the files where they lie in the library
        // instead of holding a decompressed copy of each (1.3 MB in all).
        const int id = resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression
            ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                reinterpret_cast<const char *>(resource.data()), static_cast<qsizetype>(resource.size())))
            : QFontDatabase::addApplicationFont(path);
        // A font that fails is logged, and the remaining fonts still load.
        if (id < 0)
            logger().w(QStringLiteral("Failed to load the font ") + path);
        else
            families += QFontDatabase::applicationFontFamilies(id);
    }
    return families;
}

void ServiceProvider::homeContentShown()
{
    // Only the first call counts.
    if (m_homeShown)
        return;
    m_homeShown = true;
    // Unless the setting is exactly "1", nothing more happens.
    if (SafePlatform::developerSetting(QStringLiteral("VANTRA_EXIT_AFTER_FIRST_FRAME"))
        != QStringLiteral("1"))
        return;
    // Prefers the focused window, else the first top-level QQuickWindow.
    auto *window = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
    if (!window) {
        const auto windows = QGuiApplication::topLevelWindows();
        for (auto *w : windows)
            if ((window = qobject_cast<QQuickWindow *>(w)))
                break;
    }
    auto report = [this] {
        const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - m_processStartMs;
        logger().i(QStringLiteral("First frame after %1 ms").arg(elapsed));
        QCoreApplication::exit(0);
    };
    // With no window the time is reported at once and the process exits.
    if (!window) {
        report();
        return;
    }
    // Requests a frame so that frameSwapped fires; the single-shot connection reports only once.
    window->update();
    connect(window, &QQuickWindow::frameSwapped, this, report, Qt::SingleShotConnection);
}

} // namespace vantra

bool vantra_app_main(VantraHostContext *context)
{
    using namespace vantra;
    // Without a view there is nothing to show, so the host gets false.
    if (!context || !context->view)
        return false;
    // Creates the logger before its Qt message handler is installed.
    logger();
    Logger::installQtMessageHandler();
    logger().i(QStringLiteral("Starting Vantra"));

    // The host's plug-ins, in the order it registered them.
    auto &plugins = platform::PlatformPlugins::instance();
    plugins.registerPushMessagingCore(context->pushMessagingCore);
    plugins.registerSecureStore(context->secureStore);
    plugins.registerUrlLauncher(context->urlLauncher);
    plugins.registerStatusTray(context->statusTray);
    if (context->statusTray)
        new TrayStatus(context->statusTray, DesktopAlerts::instance(), QCoreApplication::instance());

    loadBundledFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Roboto")));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    UiPort::install(UiBridge::instance());

    QQuickView *view = context->view;
    QQmlEngine *engine = view->engine();
    engine->addImportPath(QStringLiteral("qrc:/"));
    // The engine must be set before start so that applyLocale can retranslate it.
    ServiceProvider::instance()->setEngine(engine);
    ServiceProvider::instance()->setProcessStart(context->processStartMs);
    QObject::connect(engine, &QQmlEngine::quit, QCoreApplication::instance(), &QCoreApplication::quit);

    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/Vantra/qml/Main.qml")));
    // On a load failure the errors are logged and start is never called, so no services come up.
    if (view->status() != QQuickView::Ready) {
        for (const auto &error : view->errors())
            logger().e(QStringLiteral("Failed to load the user interface"), error.toString());
        return false;
    }
    ServiceProvider::instance()->start();
    return true;
}
