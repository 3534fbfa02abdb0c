#pragma once

#include "app_export.h"
#include "pages/all_areas/all_areas_page.h"

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

class AllAreasPageController;
class Area;
class SituationService;

// The area list of the dashboard's side panel. Follows the composition row by
// row (moves, insertions, removals), so cards of areas that stay are kept.
class APP_EXPORT DashboardAreaListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the dashboard")

public:
    enum Role { AreaRole = Qt::UserRole + 1, CanonicalNameRole, IsFavoriteRole };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    void update(const QList<Area *> &entries);
    QList<Area *> entries() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        QPointer<Area> area;
        bool favorite = false;
    };
    void forget();

    QList<Row> m_rows;
};

// The rules of the dashboard: layout by width, the areas around the view
// (home card, area list, second card of the narrow layout), the view choice,
// refresh and the area choice page. The view binds and forwards input.
class APP_EXPORT DashboardController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedView READ selectedView WRITE setSelectedView NOTIFY changed)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(bool wide READ wide NOTIFY changed)
    Q_PROPERTY(QObject *homeArea READ homeArea NOTIFY changed)
    Q_PROPERTY(vantra::DashboardAreaListModel *areaList READ areaList CONSTANT)
    Q_PROPERTY(SecondCard secondCard READ secondCard NOTIFY changed)
    Q_PROPERTY(QObject *secondCardArea READ secondCardArea NOTIFY changed)
    Q_PROPERTY(QString homeGlyph READ homeGlyph CONSTANT)
    Q_PROPERTY(QString locationGlyph READ locationGlyph CONSTANT)

public:
    enum class SecondCard { PreviousArea, SelectArea, SelectedArea };
    Q_ENUM(SecondCard)

    static constexpr double wideFromWidth = 560;
    static constexpr double sidePanelWidth = 230;
    // An unknown width counts as wide.
    static bool isWideLayout(double width);
    // Home first, then favourites, then the rest; ties go to the display names.
    static int areaChoiceComparator(const Area *a, const Area *b);
    // The dashboard's area list: the selected area unless it is a favourite,
    // then the favourites by display name; the home area only in its own card.
    static QList<Area *> composeAreaList(const SituationService &service);

    explicit DashboardController(QObject *parent = nullptr);

    // Tests hand in the service; otherwise the process-wide instance is used.
    void setService(SituationService *service);

    int selectedView() const { return m_selectedView; }
    void setSelectedView(int view);
    double width() const { return m_width; }
    void setWidth(double width);
    bool wide() const { return isWideLayout(m_width); }
    QObject *homeArea() const;
    DashboardAreaListModel *areaList() { return &m_areaList; }
    SecondCard secondCard() const { return m_secondCard; }
    QObject *secondCardArea() const;
    static QString homeGlyph();
    static QString locationGlyph();

    // A card of an area was tapped: select it and move the map there.
    Q_INVOKABLE void tapArea(QObject *area);
    // Refresh now, without waiting; progress shows in the situation view.
    Q_INVOKABLE void refresh();
    // The controller of the area choice page as the dashboard opens it; without an owner, the
    // page the navigator opens with it takes it.
    Q_INVOKABLE vantra::AllAreasPageController *createAreaChoice(QObject *owner = nullptr);
    // The star at the end of a row of the area choice.
    Q_INVOKABLE void toggleFavorite(QObject *area);
    Q_INVOKABLE QString trailingGlyph(bool isHome, bool isFavorite) const;
    Q_INVOKABLE QColor trailingColor(bool isHome, bool isFavorite) const;
    static QString areaChoiceTitle();

    // Re-reads the service.
    Q_INVOKABLE void evaluate();

signals:
    void changed();

private:
    SituationService *service() const;

    QPointer<SituationService> m_service;
    bool m_serviceGiven = false;
    bool m_connected = false;
    int m_selectedView = 0;
    double m_width = qQNaN();
    QPointer<Area> m_homeArea;
    SecondCard m_secondCard = SecondCard::SelectArea;
    QPointer<Area> m_secondCardArea;
    DashboardAreaListModel m_areaList;
};

} // namespace vantra
