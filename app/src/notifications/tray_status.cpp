/*
 * Keeps the tray icon, tooltip and menu in step with the followed-area summary of a DesktopAlerts
 * object, and routes the tray's menu choices to a set of actions. The constructor connects the
 * summary signal, the application's language changes and the tray's action callback. The first two
 * lead to update, which recomputes the dot colour, tooltip and signed-in flag, pushes them to the
 * tray and emits changed. The callback leads to act, which runs one of the Actions; these are the
 * real program actions unless a test supplies its own.
 */
#include "tray_status.h"

#include "common/detach.h"
#include "common/logger.h"
#include "common/styling/styles.h"
#include "platform/platform_plugins.h"
#include "src/situation/situation_service.h"
#include "src/system/system_service.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPixmap>

namespace vantra {

namespace {

// context is captured only for the logout's completion callback, which is handed to detach
// together with it.
TrayStatus::Actions realActions(QObject *context)
{
    TrayStatus::Actions actions;
    actions.show = raiseMainWindow;
    actions.refresh = [] {
        SituationService *situation = SituationService::getInstance();
        // Refresh does nothing until the situation service exists and has started.
        if (situation && situation->isStarted())
            detach(situation->refresh(), QStringLiteral("Refreshing from the tray"));
    };
    actions.logOut = [context] {
        // The window is raised before logging out, even when the system service is not ready and
        // nothing else happens.
        raiseMainWindow();
        if (SystemService *system = SystemService::instanceIfReady())
            detach(system->logout(), QStringLiteral("Logging out from the tray"), context,
                [](std::optional<bool> loggedOut) {
                    // An empty result gives no warning; only an explicit false is logged.
                    if (loggedOut && !*loggedOut)
                        logger().w(QStringLiteral("Logging out from the tray failed"));
                });
    };
    actions.quit = [] { QCoreApplication::quit(); };
    return actions;
}

} // namespace

// Passes this as the actions' context while the object is still being built; realActions only
// stores the pointer in the logout lambda.
TrayStatus::TrayStatus(platform::StatusTray *tray, DesktopAlerts *alerts, QObject *parent)
    : TrayStatus(tray, alerts, realActions(this), parent)
{
}

TrayStatus::TrayStatus(platform::StatusTray *tray, DesktopAlerts *alerts, Actions actions, QObject *parent)
    : QObject(parent)
    , m_tray(tray)
    , m_alerts(alerts)
    , m_actions(std::move(actions))
{
    // Every summary change redraws. m_alerts is a QPointer, so update sees null once the alerts
    // object is gone and then treats the user as signed out.
    connect(alerts, &DesktopAlerts::summaryChanged, this, &TrayStatus::update);
    // Installing a translator tells the application object: the menu and tooltip follow.
    QCoreApplication::instance()->installEventFilter(this);
    // Without a tray, update still keeps the properties and the changed signal current.
    if (m_tray)
        m_tray->onAction = [this](platform::StatusTray::Action action) { act(int(action)); };
    // Runs once here so the tray has an icon, tooltip and menu before the first summary change.
    update();
}

QColor TrayStatus::colorOf(AlertStatus status)
{
    switch (status) {
    case AlertStatus::red:
        return StatusColors::statusRed;
    case AlertStatus::yellow:
        return StatusColors::statusYellow;
    case AlertStatus::green:
        return StatusColors::statusGreen;
    // unknown, and any value outside the enum, give an invalid colour, which iconWith draws as the
    // logo without a dot.
    case AlertStatus::unknown:
        break;
    }
    return {};
}

QString TrayStatus::toolTipOf(bool signedIn, const FollowedSummary &summary)
{
    const QString name = QStringLiteral("Vantra");
    if (!signedIn)
        return name;
    // unknown is counted here but not shown below: a single area of unknown status gives the
    // counts line with three zeros rather than "No areas followed".
    if (summary.red + summary.yellow + summary.green + summary.unknown == 0)
        return name + QLatin1Char('\n') + QCoreApplication::translate("TrayStatus", "No areas followed");
    //: Followed areas per status in the tray's tooltip: red, yellow, green.
    return name + QLatin1Char('\n')
        + QCoreApplication::translate("TrayStatus", "Red: %1 · Yellow: %2 · Green: %3")
              .arg(summary.red)
              .arg(summary.yellow)
              .arg(summary.green);
}

QIcon TrayStatus::iconWith(const QColor &dot)
{
    const QIcon logo(QStringLiteral(":/assets/Vantra_250e_32bit.png"));
    QIcon icon;
    // One pixmap per common tray size, so the icon can hand out a matching size instead of scaling
    // one image.
    for (int size : { 16, 22, 24, 32, 48, 64 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        logo.paint(&painter, pixmap.rect());
        if (dot.isValid()) {
            // A dot in the lower right corner, with a light ring that keeps it apart on dark panels.
            const qreal diameter = size * 0.55;
            const QRectF circle(size - diameter, size - diameter, diameter, diameter);
            painter.setPen(QPen(Qt::white, std::max(1.0, size / 16.0)));
            painter.setBrush(dot);
            // Inset by half a pixel on each side.
            painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

bool TrayStatus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange)
        update();
    // Returns the base result, which is false, so no event is filtered out.
    return QObject::eventFilter(watched, event);
}

void TrayStatus::update()
{
    // Outside a session there is no dot, whatever the summary holds.
    const bool signedIn = m_alerts && m_alerts->isRunning();
    const FollowedSummary summary = m_alerts ? m_alerts->summary() : FollowedSummary {};
    const QColor dot = signedIn ? colorOf(summary.worst) : QColor();
    const QString tip = toolTipOf(signedIn, summary);
    // Redrawing the six pixmaps is skipped unless the colour changed. m_iconSet forces the first
    // icon and stays false while there is no tray.
    const bool iconChanged = dot != m_dotColor || !m_iconSet;
    m_signedIn = signedIn;
    m_dotColor = dot;
    m_toolTip = tip;
    if (m_tray) {
        if (iconChanged)
            m_tray->setIcon(iconWith(dot));
        m_iconSet = true;
        m_tray->setToolTip(tip);
        // Set on every update, so the labels are retranslated after a language change; the last
        // value passes the signed-in flag along with the four labels.
        m_tray->setMenu({ QCoreApplication::translate("TrayStatus", "Show Vantra"),
            QCoreApplication::translate("TrayStatus", "Refresh now"),
            QCoreApplication::translate("TrayStatus", "Log out"),
            QCoreApplication::translate("TrayStatus", "Quit"), signedIn });
    }
    // Emitted on every update, even when nothing changed.
    emit changed();
}

void TrayStatus::act(int action)
{
    using Action = platform::StatusTray::Action;
    // Skips empty actions, which a test's Actions may leave out.
    const auto run = [](const std::function<void()> &f) {
        if (f)
            f();
    };
    switch (Action(action)) {
    case Action::Show:
        run(m_actions.show);
        break;
    case Action::Refresh:
        // Refresh and log out run only while signed in, as recorded by the last update.
        if (m_signedIn)
            run(m_actions.refresh);
        break;
    case Action::LogOut:
        if (m_signedIn)
            run(m_actions.logOut);
        break;
    case Action::Quit:
        run(m_actions.quit);
        break;
    }
}

} // namespace vantra
