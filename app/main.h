#pragma once

#include "app_export.h"
#include "platform/platform_plugins.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QTranslator>
#include <memory>
#include <qqmlintegration.h>

class QQuickView;

// What the host hands to the app library at start.
struct VantraHostContext {
    QQuickView *view = nullptr;
    QStringList entrypointArguments;
    QString assetFolder;
    qint64 processStartMs = 0; // QDateTime::currentMSecsSinceEpoch() at process start
    vantra::platform::PushMessagingCore *pushMessagingCore = nullptr;
    vantra::platform::SecureStore *secureStore = nullptr;
    vantra::platform::UrlLauncher *urlLauncher = nullptr;
    vantra::platform::StatusTray *statusTray = nullptr; // none without a tray
};

// The library's entry point; false when the root cannot be created.
extern "C" APP_EXPORT bool vantra_app_main(VantraHostContext *context);

namespace vantra {

class SystemService;
class AuthenticationService;

// Registers the fonts shipped in the library's resources; returns their families.
APP_EXPORT QStringList loadBundledFonts();

// The root: waits for the system service and the authentication provider,
// then lets the application frame show.
class APP_EXPORT ServiceProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    // The splash's theme: the platform's brightness until the stored preference is read.
    Q_PROPERTY(bool darkTheme READ darkTheme NOTIFY darkThemeChanged)

public:
    enum class State { Initialising, Failed, Running };
    Q_ENUM(State)

    static ServiceProvider *instance();
    static ServiceProvider *create(QQmlEngine *, QJSEngine *);

    State state() const { return m_state; }
    bool darkTheme() const { return m_darkTheme; }
    void start();

    // The home content reports its first completed layout; used for start-up timing.
    Q_INVOKABLE void homeContentShown();

    void setEngine(QQmlEngine *engine) { m_engine = engine; }
    void setProcessStart(qint64 ms) { m_processStartMs = ms; }

signals:
    void stateChanged();
    void darkThemeChanged();

private:
    explicit ServiceProvider(QObject *parent = nullptr);
    QCoro::Task<void> obtainServices();
    void applyLocale();
    void followTheme(const SystemService *system);

    State m_state = State::Initialising;
    bool m_started = false;
    bool m_homeShown = false;
    bool m_darkTheme = false;
    QPointer<QQmlEngine> m_engine;
    qint64 m_processStartMs = 0;
    std::unique_ptr<QTranslator> m_appTranslator;
    std::unique_ptr<QTranslator> m_qtTranslator;
    QString m_installedLocale;
};

} // namespace vantra
