/*
 * Exports a PDF briefing of an area in stages. It picks a path through an injected chooser or a
 * round trip with the view: chooseFile goes out, and fileChosen or fileChoiceCancelled comes back
 * as fileAnswered. It then waits until the area's map outlines are prepared, takes a plain-value
 * snapshot on the GUI thread, writes the file on a separate QThread and reports the outcome in a
 * snackbar. busy is set during preparing and writing, and a new export is refused while it is set.
 * The most recently constructed controller is reachable through current(), and tests can replace
 * the services, clock and documents folder.
 */
#include "briefing_controller.h"

#include "authentication/authentication_service.h"
#include "common/detach.h"
#include "common/logger.h"
#include "common/snackbar.h"
#include "pages/map/map_view.h"
#include "src/situation/map_info_provider.h"
#include "src/situation/situation_service.h"
#include "src/system/system_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QThread>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorothread.h>

namespace vantra {

namespace {
// A QPointer, so current() returns null once the last constructed controller is destroyed.
QPointer<BriefingController> g_current;
}

BriefingController::BriefingController(QObject *parent)
    : PageController(parent)
{
    g_current = this;
}

BriefingController::~BriefingController() = default;

BriefingController *BriefingController::current()
{
    return g_current;
}

void BriefingController::setServices(SituationService *situation, SystemService *system)
{
    m_situation = situation;
    m_system = system;
}

SituationService *BriefingController::situationService() const
{
    return m_situation ? m_situation.data() : SituationService::getInstance();
}

SystemService *BriefingController::systemService() const
{
    return m_system ? m_system.data() : SystemService::instanceIfReady();
}

void BriefingController::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

QString BriefingController::savedText()
{
    return QCoreApplication::translate("Briefing", "Briefing saved");
}

QString BriefingController::openText()
{
    return QCoreApplication::translate("Briefing", "Open");
}

QString BriefingController::proposedPath(const Area &area) const
{
    // The fallback order is the handed-in folder, then the system documents location, then the
    // home directory.
    QString folder = m_documents;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const qint64 now = m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch();
    return QDir(folder).filePath(Briefing::fileName(area.displayName(), QDateTime::fromMSecsSinceEpoch(now)));
}

void BriefingController::exportBriefing(Area *area)
{
    detach(exportBriefingTask(area), QStringLiteral("Exporting a briefing"));
}

void BriefingController::fileChosen(const QUrl &file)
{
    // A cancel sends an empty string, which askViewForFile reads as no choice.
    emit fileAnswered(file.isLocalFile() ? file.toLocalFile() : file.toString());
}

void BriefingController::fileChoiceCancelled()
{
    emit fileAnswered(QString());
}

QCoro::Task<std::optional<QString>> BriefingController::askViewForFile(QString proposedPath)
{
    const QFileInfo proposed(proposedPath);
    // The controller may be destroyed while the view's dialog is open, so this guard is checked
    // after the wait.
    const QPointer<BriefingController> self(this);
    emit chooseFile(QUrl::fromLocalFile(proposed.absolutePath()), proposed.fileName());
    const std::optional<QString> answer = co_await qCoro(this, &BriefingController::fileAnswered);
    if (!self || !answer || answer->isEmpty())
        co_return std::nullopt;
    co_return answer;
}

QCoro::Task<void> BriefingController::prepareOutlines(QPointer<Area> area)
{
    // The map excerpt draws what the map would: the first use of an outline document prepares
    // its outlines off the GUI thread, and until then they are pending.
    MapInfoProvider *provider = MapInfoProvider::getInstance();
    SituationService *service = situationService();
    if (!provider->countryMapInfos()) {
        try {
            co_await provider->getCountryMapInfos();
        } catch (const GeoInformationError &error) {
            logger().w(
                QStringLiteral("No country outlines for the briefing"), QString::fromUtf8(error.what()));
        }
    }
    // At most 20 rounds of up to 500 ms each, which bounds the wait at about ten seconds. A round
    // ends early on the outlinesPrepared signal, and the loop stops once the area is destroyed.
    for (int round = 0; round < 20 && area; ++round) {
        bool pending = false;
        // Every area the map would draw for the subject at MapView::zoom is checked, not only the
        // subject.
        for (const auto &[shown, main] : MapView::shownAreas(*area, service->areas(), MapView::zoom))
            pending = provider->outlineOf(shown).pending || pending;
        if (!pending)
            co_return;
        co_await qCoro(provider, &MapInfoProvider::outlinesPrepared, std::chrono::milliseconds(500));
    }
}

QCoro::Task<BriefingFileResult> BriefingController::exportBriefingTask(Area *area)
{
    const Presence presence = this->presence();
    // A second export while one is being prepared or written returns an empty result without
    // asking for a file.
    if (m_busy)
        co_return BriefingFileResult {};
    SituationService *service = situationService();
    QPointer<Area> subject = area ? area : service->getSelectedArea();
    if (!subject)
        co_return BriefingFileResult {};
    const QString proposed = proposedPath(*subject);
    // One co_await per branch: g++ 12 destroys the temporary of a conditional co_await twice.
    std::optional<QString> path;
    if (m_chooser)
        path = co_await m_chooser(proposed);
    else
        path = co_await askViewForFile(proposed);
    // The presence and the area are checked again because either may be gone once the dialog has
    // answered.
    if (!presence.alive() || !path || !subject)
        co_return BriefingFileResult {};

    setBusy(true);
    co_await prepareOutlines(subject);
    if (!subject) {
        if (presence.alive())
            setBusy(false);
        co_return BriefingFileResult {};
    }
    // The data as it is now, in plain values: the service may refresh while the file is written.
    SystemService *system = systemService();
    MapView map;
    map.setSituationService(service);
    map.setSystemService(system);
    const AuthenticationService *auth = AuthenticationService::instanceIfReady();
    const QString versionLine = QStringLiteral("Vantra ")
        + (system ? system->appVersion() : QStringLiteral(VANTRA_VERSION)) + QStringLiteral(" (Build ")
        + (system ? system->buildNumber() : QStringLiteral(VANTRA_BUILD_NUMBER)) + QLatin1Char(')');
    const qint64 now = m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch();
    // The snapshot is immutable and shared with the writer thread, so the thread reads no live
    // service data.
    auto snapshot = std::make_shared<const BriefingSnapshot>(Briefing::snapshot(*service, *subject, map,
        MapView::zoom, auth ? auth->email().value_or(QString()) : QString(), versionLine, now));
    // Held by a shared pointer so that the thread writes into it and the coroutine reads it once
    // the thread has finished.
    auto result = std::make_shared<BriefingFileResult>();
    const QString target = *path;
    std::unique_ptr<QThread> thread(
        QThread::create([snapshot, result, target] { *result = writeBriefingFile(*snapshot, target); }));
    thread->start();
    // The coroutine waits without blocking the GUI thread. The QThread object is deleted when the
    // coroutine ends, after the thread has finished.
    co_await qCoro(thread.get()).waitForFinished();
    if (presence.alive())
        setBusy(false);

    if (result->ok) {
        logger().i(
            QStringLiteral("Briefing written: ") + QString::number(result->pages) + QStringLiteral(" pages"));
        const QUrl url = QUrl::fromLocalFile(target);
        showTextAndButtonSnackbar(savedText(), openText(), [url] { QDesktopServices::openUrl(url); });
    } else {
        logger().e(QStringLiteral("Writing a briefing failed"), result->error);
        // The snackbar is attached to the page only while the controller's presence is alive;
        // otherwise nullptr is passed.
        showTextSnackbar(QCoreApplication::translate("Briefing", "Briefing not saved. %1").arg(result->error),
            presence.alive() ? m_page.data() : nullptr);
    }
    co_return *result;
}

} // namespace vantra
