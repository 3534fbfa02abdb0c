#pragma once

#include "app_export.h"
#include "src/situation/factor_signal_data.h"
#include "src/situation/situation_data.h"

#include <QIdentityProxyModel>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <qqmlintegration.h>

namespace vantra {

class SignalListModel;
class SituationService;

// The texts of signal cards and signal tables.
class APP_EXPORT SignalPresentation {
public:
    // One table row: a label and the value cell, which holds one line per
    // element of a list value (none for an empty list).
    struct Row {
        QString label;
        QStringList values;
        bool operator==(const Row &) const = default;
    };

    // displayTitle when not empty, else id when not empty, else "".
    static QString cardTitle(const FactorSignalData &signal);
    // The two data columns of a card; both empty when the signal is not of the
    // kind the factor class requires.
    static QPair<QStringList, QStringList> cardColumns(
        const FactorSignalData &signal, FactorClass factorClass);

    // The rows of the table of kind `tableKind` (the factor class) for a signal;
    // the kind's own rows only when the signal is of that kind.
    static QList<Row> tableRows(const FactorSignalData &signal, FactorClass tableKind);
    // The value cell: "Error: Missing value" for a missing value, one line per
    // element of a list, otherwise formatLabel with the suffix.
    static QStringList displayValue(
        const QVariant &value, const std::optional<QString> &suffix = std::nullopt, bool parenthesis = false);
    static QString missingValueText();
    // A display data value as the table shows it (undefined and null: missing).
    static QVariant fromJson(const QJsonValue &value);
    // "<start> / <count>" of the page counter.
    static QString pageCounterText(int page, int count);
};

// The signals of one leaf factor with the texts of their cards and table pages.
// Follows the situation service's signal model row by row.
class APP_EXPORT SignalPresentationModel : public QIdentityProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the situation view")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        TitleRole = Qt::UserRole + 100,
        LeftLinesRole,
        RightLinesRole,
        TableRowsRole,
        SignalIdTextRole,
    };
    Q_ENUM(Role)

    explicit SignalPresentationModel(SituationService *service, QObject *parent = nullptr);

    // The factor whose signals are shown and its class (the card and table kind).
    void setFactor(const QString &canonicalName, FactorClass factorClass);
    QString factorCanonicalName() const;
    FactorClass factorClass() const { return m_factorClass; }
    int count() const { return rowCount(); }
    FactorSignalDataPtr signalAt(int row) const;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

protected:
    // The labels are texts of the app: a language switch redraws them.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SignalListModel *m_signals;
    FactorClass m_factorClass = FactorClass::factorGroup;
};

// One signal table: which page is shown, the page counter, and the silent
// selection of the shown signal at the situation service.
class APP_EXPORT SignalTableController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantra::SignalPresentationModel *model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(int initialPage READ initialPage WRITE setInitialPage NOTIFY changed)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY changed)
    Q_PROPERTY(QString pageCounterText READ pageCounterText NOTIFY changed)

public:
    static constexpr int pageAnimationMs = 300;

    explicit SignalTableController(QObject *parent = nullptr);

    // Tests hand in the service; otherwise the process-wide instance is used.
    void setService(SituationService *service) { m_service = service; }

    SignalPresentationModel *model() const { return m_model; }
    void setModel(SignalPresentationModel *model);
    int initialPage() const { return m_initialPage; }
    // The page the table opens at; also the page until the first page change.
    void setInitialPage(int page);
    int currentPage() const { return m_currentPage; }
    QString pageCounterText() const;

    // The neighbouring pages; the first and last pages stay where they are.
    Q_INVOKABLE int nextPage() const;
    Q_INVOKABLE int previousPage() const;
    // A page became the current one: select its signal without notifying, update the counter.
    Q_INVOKABLE void onPageChanged(int page);

signals:
    void changed();

private:
    SituationService *service() const;

    QPointer<SignalPresentationModel> m_model;
    QPointer<SituationService> m_service;
    int m_initialPage = 0;
    int m_currentPage = 0;
    bool m_paged = false;
};

} // namespace vantra
