#pragma once

#include "app_export.h"
#include "src/situation/situation_data.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSortFilterProxyModel>
#include <QVariantList>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

class FactorListModel;
class SignalPresentationModel;
class SituationService;
class SystemService;

// Child factors ordered by display name, code unit by code unit (upper case
// before lower case, a prefix before its extensions); equal names keep the
// record's order.
class APP_EXPORT SortedFactorModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the situation view")

public:
    explicit SortedFactorModel(QObject *parent = nullptr);
    void setRecord(SituationData *record);
    SituationData *record() const;
    Factor *factorAt(int row) const;
    QStringList displayNames() const;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    FactorListModel *m_factors;
};

// The rules of the situation view: what the pane shows for the selection and
// the factor stack of the situation service, breadcrumbs, header, the body's
// kind, and the navigation calls. The view binds and forwards input.
class APP_EXPORT SituationViewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(bool hasArea READ hasArea NOTIFY changed)
    Q_PROPERTY(bool showNoData READ showNoData NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool canCollapseBreadcrumbs READ canCollapseBreadcrumbs NOTIFY changed)
    Q_PROPERTY(bool breadcrumbsVisible READ breadcrumbsVisible NOTIFY changed)
    Q_PROPERTY(QVariantList breadcrumbs READ breadcrumbs NOTIFY changed)
    Q_PROPERTY(vantra::SituationData *subject READ subject NOTIFY changed)
    Q_PROPERTY(bool upEnabled READ upEnabled NOTIFY changed)
    Q_PROPERTY(BodyKind bodyKind READ bodyKind NOTIFY changed)
    Q_PROPERTY(QString listIdentity READ listIdentity NOTIFY changed)
    Q_PROPERTY(QString factorClass READ factorClassName NOTIFY changed)
    Q_PROPERTY(int tableStartIndex READ tableStartIndex NOTIFY changed)
    Q_PROPERTY(vantra::SortedFactorModel *factorModel READ factorModel CONSTANT)
    Q_PROPERTY(vantra::SignalPresentationModel *signalModel READ signalModel CONSTANT)
    Q_PROPERTY(QString noDataText READ noDataText NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(QString offlineText READ offlineText NOTIFY changed)
    Q_PROPERTY(bool noCurrentWarnings READ noCurrentWarnings NOTIFY changed)

public:
    enum class BodyKind { Nothing, FactorCards, SignalCards, SignalTable };
    Q_ENUM(BodyKind)

    // Below this width the breadcrumbs may be folded away.
    static constexpr double collapseBelowWidth = 896;
    static bool canCollapseBreadcrumbsAt(double width) { return width < collapseBelowWidth; }

    explicit SituationViewController(QObject *parent = nullptr);
    ~SituationViewController() override;

    // Tests hand in the services before anything else; otherwise the process-wide instances are used.
    void setServices(SituationService *situation, SystemService *system);

    double width() const { return m_width; }
    void setWidth(double width);
    bool hasArea() const { return m_state.hasArea; }
    bool showNoData() const { return m_state.showNoData; }
    bool isLoading() const { return m_state.isLoading; }
    bool busy() const { return m_busy; }
    bool canCollapseBreadcrumbs() const { return canCollapseBreadcrumbsAt(m_width); }
    bool breadcrumbsVisible() const { return m_state.breadcrumbsVisible; }
    QVariantList breadcrumbs() const { return m_state.breadcrumbs; }
    QStringList breadcrumbTexts() const;
    SituationData *subject() const { return m_state.subject; }
    bool upEnabled() const { return m_state.upEnabled; }
    BodyKind bodyKind() const { return m_state.bodyKind; }
    QString listIdentity() const { return m_state.listIdentity; }
    QString factorClassName() const { return m_state.factorClass; }
    int tableStartIndex() const { return m_state.tableStartIndex; }
    SortedFactorModel *factorModel() const { return m_factorModel; }
    SignalPresentationModel *signalModel() const { return m_signalModel; }
    static QString noDataText();
    // While the connection is lost the pane says so, with the time of the data it shows.
    bool offline() const { return m_state.offline; }
    QString offlineText() const { return m_state.offlineText; }
    // "Offline — data from 14:32" in the default locale's short time format (local time);
    // data of another day names the date too; without data the connection-lost notice.
    static QString offlineBannerText(std::optional<qint64> lastDataMs, qint64 nowMs);
    // An event factor without events: the signal cards' place says so (the view's text).
    bool noCurrentWarnings() const { return m_state.noCurrentWarnings; }

    // One level up: from a signal table to the signal cards, else to the parent factor.
    Q_INVOKABLE void moveUpInHierarchy();
    QCoro::Task<void> moveUpInHierarchyTask();
    // The breadcrumb at `index` was pressed: that level becomes the current one.
    Q_INVOKABLE void pressBreadcrumb(int index);
    QCoro::Task<void> pressBreadcrumbTask(int index);
    // A vertical drag on the header by `delta` (down positive) shows or folds the breadcrumbs.
    Q_INVOKABLE void headerDragged(double delta);
    // A factor card was tapped: the factor becomes the current level, the view is busy meanwhile.
    Q_INVOKABLE void openFactor(QObject *factor);
    QCoro::Task<void> openFactorTask(Factor *factor);
    // A signal card was tapped: its table opens.
    Q_INVOKABLE void openSignal(int row);
    void setBusyState(bool busy);

    // Re-reads everything from the services.
    Q_INVOKABLE void evaluate();

signals:
    void changed();

private:
    struct State {
        bool hasArea = false;
        bool showNoData = false;
        bool isLoading = false;
        bool breadcrumbsVisible = false;
        QVariantList breadcrumbs;
        QPointer<SituationData> subject;
        bool upEnabled = false;
        BodyKind bodyKind = BodyKind::Nothing;
        QString listIdentity;
        QString factorClass;
        int tableStartIndex = 0;
        bool offline = false;
        QString offlineText;
        bool noCurrentWarnings = false;
        bool operator==(const State &other) const;
    };

    SituationService *situationService() const;
    SystemService *systemService() const;
    void connectServices();

    QPointer<SituationService> m_situation;
    QPointer<SystemService> m_system;
    bool m_servicesGiven = false;
    bool m_connected = false;
    double m_width = 0;
    bool m_busy = false;
    State m_state;
    SortedFactorModel *m_factorModel;
    SignalPresentationModel *m_signalModel = nullptr;
};

} // namespace vantra
