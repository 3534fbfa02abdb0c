#pragma once

#include "app_export.h"
#include "common/page_controller.h"
#include "src/briefing/briefing.h"

#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

class Area;
class SituationService;
class SystemService;

// "Briefing (PDF)": asks where to save the selected area's briefing, takes the snapshot, writes the
// PDF off the GUI thread while busy, then offers to open it or says why it could not be written.
// The view answers chooseFile with fileChosen or fileChoiceCancelled; tests hand in a chooser.
class APP_EXPORT BriefingController : public PageController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // The path to write to, or none when the user cancelled; given the proposed path.
    using Chooser = std::function<QCoro::Task<std::optional<QString>>(QString proposedPath)>;

    explicit BriefingController(QObject *parent = nullptr);
    ~BriefingController() override;

    // The controller of the situation view shown now (the card details ask it), if any.
    static BriefingController *current();

    // Tests hand these in; otherwise the process-wide instances, the view's file dialog and the
    // wall clock.
    void setServices(SituationService *situation, SystemService *system);
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }
    void setDocumentsFolder(const QString &folder) { m_documents = folder; }

    bool busy() const { return m_busy; }

    // The proposed file: Vantra-<area>-<yyyy-MM-dd-HHmm>.pdf in the documents folder.
    QString proposedPath(const Area &area) const;

    // Exports the briefing of `area` (none: the selected area).
    Q_INVOKABLE void exportBriefing(vantra::Area *area = nullptr);
    QCoro::Task<BriefingFileResult> exportBriefingTask(Area *area);

    // The view's file dialog answered.
    Q_INVOKABLE void fileChosen(const QUrl &file);
    Q_INVOKABLE void fileChoiceCancelled();

    static QString savedText();
    static QString openText();

signals:
    void busyChanged();
    // The view opens its save dialog in `folder`, proposing `fileName`.
    void chooseFile(const QUrl &folder, const QString &fileName);
    void fileAnswered(const QString &path);

private:
    QCoro::Task<std::optional<QString>> askViewForFile(QString proposedPath);
    QCoro::Task<void> prepareOutlines(QPointer<Area> area);
    SituationService *situationService() const;
    SystemService *systemService() const;
    void setBusy(bool busy);

    QPointer<SituationService> m_situation;
    QPointer<SystemService> m_system;
    Chooser m_chooser;
    std::function<qint64()> m_nowMs;
    QString m_documents;
    bool m_busy = false;
};

} // namespace vantra
