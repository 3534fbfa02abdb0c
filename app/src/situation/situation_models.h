#pragma once

#include "app_export.h"
#include "factor_signal_data.h"
#include "situation_data.h"

#include <QAbstractListModel>
#include <QPointer>
#include <vector>

namespace vantra {

class SituationService;

// The service's areas in map order. Changes arrive row by row: a merged area
// whose data changed is one dataChanged, areas that left the list are
// removed rows, new ones inserted rows; only a first load (or a reset) resets.
class APP_EXPORT AreaListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        AreaRole = Qt::UserRole + 1,
        CanonicalNameRole,
        DisplayNameRole,
        SearchNameRole,
        StatusValueRole,
        EvaluationTimestampRole,
        IsHomeRole,
        IsFavoriteRole,
        IsPlaceholderRole,
    };
    Q_ENUM(Role)

    explicit AreaListModel(SituationService *service);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE vantra::Area *areaAt(int row) const;

private:
    friend class SituationService;
    void rowsChanged(qsizetype first, qsizetype last);

    SituationService *m_service;
};

// The child factors of one area or factor, following merges (appended
// children are inserted rows, a changed child one dataChanged) and
// replacements (a reset).
class APP_EXPORT FactorListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(vantra::SituationData *record READ record WRITE setRecord NOTIFY recordChanged)

public:
    enum Role {
        FactorRole = Qt::UserRole + 1,
        CanonicalNameRole,
        DisplayNameRole,
        StatusValueRole,
        FactorClassRole,
    };
    Q_ENUM(Role)

    explicit FactorListModel(QObject *parent = nullptr);

    SituationData *record() const { return m_record; }
    void setRecord(SituationData *record);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void recordChanged();

private:
    void resetFromRecord();
    void appendFromRecord(int first, int last);
    void watch(Factor *factor);

    QPointer<SituationData> m_record;
    QList<QPointer<Factor>> m_factors;
};

// The stored signals of one leaf factor. A fetch that changes values but not
// the sequence of signals gives one dataChanged per changed signal; another
// sequence resets.
class APP_EXPORT SignalListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString factorCanonicalName READ factorCanonicalName WRITE setFactorCanonicalName NOTIFY
            factorCanonicalNameChanged)

public:
    enum Role {
        SignalIdRole = Qt::UserRole + 1,
        IdRole,
        DisplayTitleRole,
        SubtypeRole,
        SignalTypeRole,
        SignalConnectorIdRole,
        CreationTimeRole,
        LastUpdateTimeRole,
        RetirementTimeRole,
        DisplayDataRole,
        ValueRole,
        UnitRole,
        StateRole,
        DisplayStateRole,
        CategoriesRole,
        ImpactRole,
        DisplayImpactRole,
        DisplayLocationRole,
        StartTimeRole,
        EndTimeRole,
    };
    Q_ENUM(Role)

    explicit SignalListModel(SituationService *service, QObject *parent = nullptr);

    QString factorCanonicalName() const { return m_factorCanonicalName; }
    void setFactorCanonicalName(const QString &name);
    FactorSignalDataPtr signalAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void factorCanonicalNameChanged();

private:
    void reload(const QString &name);

    QPointer<SituationService> m_service;
    QString m_factorCanonicalName;
    FactorSignalDataList m_rows;
};

} // namespace vantra
