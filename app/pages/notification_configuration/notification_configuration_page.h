#pragma once

#include "app_export.h"
#include "common/page_controller.h"
#include "src/account/account_data.h"

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QStringList>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

class AccountService;
class AllAreasPageController;
class Area;
class SituationService;

// The alert rules of one area block: the level (0 off, 1 red, 2 yellow and red)
// and the all-clears flag read off the block, and how both are written back.
namespace AlertLevels {
APP_EXPORT int level(const AreaNotificationSettings &block);
APP_EXPORT bool allClears(const AreaNotificationSettings &block);
// Mail and push of every transition as level and flag demand.
APP_EXPORT void write(AreaNotificationSettings &block, int level, bool allClears);
APP_EXPORT QString levelText(int level);
// Left offset of the ring marker of stop x (0, 0.5, 1) behind a slider track of the given width.
APP_EXPORT qreal markerLeft(qreal trackWidth, qreal x);
} // namespace AlertLevels

// The area panels of the page: the home area first, then the known areas by
// display name. Rows keep their place while the same areas are listed, so
// that a panel being used is not rebuilt under the user's hand.
class APP_EXPORT AlertAreaListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        TitleRole,
        HomeIconRole,
        LevelRole,
        AllClearsRole,
        ExpandedRole,
        LevelTextRole,
        RedLightColorRole,
        YellowLightVisibleRole,
        AllClearsColorRole,
    };

    struct Row {
        QString key; // "home" or "area:" + canonical name
        QString title;
        AreaNotificationSettingsPtr block;
    };

    using QAbstractListModel::QAbstractListModel;

    void update(QList<Row> rows, const QSet<QString> &expanded);
    const QList<Row> &rows() const { return m_rows; }
    QStringList titles() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<Row> m_rows;
    QSet<QString> m_expanded;
};

// Rules of the alerts page: which panels and unmatched areas it lists, the
// level slider and all-clears switch of each panel (every change is written at
// once), the area selection with its bells, and leaving with the question
// about unsaved changes. The view binds to the properties and forwards input.
class APP_EXPORT NotificationConfigurationPageController : public PageController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool settingsAvailable READ settingsAvailable NOTIFY changed)
    Q_PROPERTY(vantra::AlertAreaListModel *panels READ panels CONSTANT)
    Q_PROPERTY(QStringList unmatchedAreas READ unmatchedAreas NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(bool leaving READ leaving NOTIFY changed)

public:
    explicit NotificationConfigurationPageController(QObject *parent = nullptr);
    ~NotificationConfigurationPageController() override;

    // Tests hand in the services before the page is shown; otherwise the process-wide ones.
    void setAccountService(AccountService *service);
    void setSituationService(SituationService *service);

    bool settingsAvailable() const;
    AlertAreaListModel *panels() { return &m_panels; }
    QStringList unmatchedAreas() const { return m_unmatched; }
    int revision() const { return m_revision; }
    bool leaving() const { return m_leaving; }

    // Reads the panels and unmatched areas from the services again.
    Q_INVOKABLE void rebuild();

    // Panel input: the slider moved (to a position between 0 and 2), was let
    // go, the switch was toggled, the header was tapped.
    Q_INVOKABLE void sliderMoved(int row, double value);
    Q_INVOKABLE void sliderReleased(int row, double value);
    Q_INVOKABLE void setAllClears(int row, bool on);
    Q_INVOKABLE void toggleExpanded(int row);
    // Writes level and all-clears into the row's block and saves.
    void _updateSettings(int row, int level, bool allClears);

    Q_INVOKABLE void removeUnmatched(const QString &canonicalName);

    // The area selection: the home area left out, areas with alerts first, a bell per row.
    // Without a parent, the selection page the navigator opens with it takes it.
    Q_INVOKABLE vantra::AllAreasPageController *createAreaChoice(QObject *parent = nullptr);
    QList<Area *> getIgnoredAreas() const;
    static int areaChoiceComparator(AccountService *service, const Area *a, const Area *b);
    Q_INVOKABLE bool hasAlerts(const QString &canonicalName, int revision = 0) const;
    Q_INVOKABLE QString bellGlyph(const QString &canonicalName, int revision = 0) const;
    Q_INVOKABLE QColor bellColor(const QString &canonicalName, int revision = 0) const;
    Q_INVOKABLE void toggleBell(const QString &canonicalName);

    // The back action: asks when a change could not be saved; closeRequested when the page may go.
    Q_INVOKABLE void tryToLeave();
    QCoro::Task<bool> _tryToLeavePage();

    Q_INVOKABLE qreal markerLeft(qreal trackWidth, qreal x) const
    {
        return AlertLevels::markerLeft(trackWidth, x);
    }

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AccountService *service() const;
    SituationService *situation() const;
    Area *lookUpArea(const QString &canonicalName) const;

    QPointer<AccountService> m_service;
    QPointer<SituationService> m_situation;
    AlertAreaListModel m_panels;
    QStringList m_unmatched;
    QSet<QString> m_expanded;
    // Rows whose slider moved during the current press.
    QSet<int> m_movedWhilePressed;
    int m_revision = 0;
    bool m_leaving = false;
};

} // namespace vantra
