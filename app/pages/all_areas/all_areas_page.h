#pragma once

#include "app_export.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <functional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>
#include <vector>

namespace vantra {

class Area;
class SituationService;

// The areas of the page: sorted once when the page opens, then filtered by
// the filter text. An area that a refresh removes leaves the list.
class APP_EXPORT AreaChoiceModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the area choice page")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { AreaRole = Qt::UserRole + 1, CanonicalNameRole, DisplayNameRole };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    void setAreas(const QList<Area *> &sorted);
    void setFilter(const QString &filter);
    // The display names of the listed areas, in order.
    QStringList displayNames() const;
    Q_INVOKABLE QObject *areaAt(int row) const;
    // Type-ahead: the first row from `from` on (wrapping) whose name starts with the prefix,
    // ignoring case; -1 when none does.
    Q_INVOKABLE int rowStartingWith(const QString &prefix, int from) const;
    bool lists(const Area *area) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    struct Entry {
        QPointer<Area> area;
        QString lowerName;
    };
    QList<Area *> filtered() const;
    void refilter();
    void forget(QObject *area);

    std::vector<Entry> m_all;
    QList<Area *> m_shown;
    QString m_filter;
};

// One page for choosing an area from the situation service's areas, opened by
// the dashboard, the account page and the notification configuration with
// their own title, selection action, first sort criterion and exclusions. The
// view adds each row's trailing control and closes on closeRequested.
class APP_EXPORT AllAreasPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool selectable READ selectable NOTIFY changed)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)
    Q_PROPERTY(vantra::AreaChoiceModel *areas READ areas CONSTANT)
    Q_PROPERTY(QString filterHint READ filterHint CONSTANT)

public:
    using SelectAction = std::function<QCoro::Task<void>(Area *)>;
    // Negative, zero or positive; zero leaves the order to the display names.
    using Comparator = std::function<int(const Area *, const Area *)>;

    explicit AllAreasPageController(QObject *parent = nullptr);

    // Set by the opening page before load().
    void setService(SituationService *service) { m_service = service; }
    void setOnSelect(SelectAction action) { m_onSelect = std::move(action); }
    void setComparator(Comparator comparator) { m_comparator = std::move(comparator); }
    void setExcludedAreas(const QList<Area *> &areas);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString filterText() const { return m_filterText; }
    void setFilterText(const QString &text);
    bool busy() const { return m_busy; }
    bool selectable() const { return bool(m_onSelect); }
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    AreaChoiceModel *areas() { return &m_areas; }
    static QString filterHint();

    // Takes the service's areas once, without the excluded ones, in page order.
    Q_INVOKABLE void load();
    // Sorting of the page: the comparator first, then the display names code unit by code unit.
    static void sortAreas(QList<Area *> &areas, const Comparator &comparator);

    // A row was tapped: busy while the selection action runs, then back to the opening page.
    Q_INVOKABLE void select(QObject *area);
    QCoro::Task<void> selectTask(Area *area);

signals:
    void changed();
    void closeRequested();

private:
    SituationService *service() const;
    void setBusy(bool busy);

    QPointer<SituationService> m_service;
    SelectAction m_onSelect;
    Comparator m_comparator;
    QList<QPointer<Area>> m_excluded;
    QString m_title;
    QString m_filterText;
    bool m_busy = false;
    bool m_shown = true;
    bool m_loaded = false;
    AreaChoiceModel m_areas;
};

} // namespace vantra
