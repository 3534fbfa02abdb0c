/*
 * Turns factor signals (events, measurements and states) into display text: a card title, left and
 * right card lines, and labelled table rows, with JSON display data converted to QVariant first.
 * SignalPresentationModel is an identity proxy over a SignalListModel it owns. Its extra roles are
 * computed on each data() call from the signal at that row and the current factor class, and they
 * are refreshed when the application language changes. SignalTableController pages through such a
 * model, keeps the current page and reports the signal on the shown page to the situation service
 * as the selected one.
 */
#include "signal_presentation.h"

#include "common/styling/label_format.h"
#include "src/situation/situation_models.h"
#include "src/situation/situation_service.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonObject>

namespace vantra {

namespace {

// Absent values become invalid variants so that isMissing, and with it addLine and displayValue,
// can skip or flag them.
QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

QVariant optionalTime(const QDateTime &time)
{
    return time.isValid() ? QVariant(time) : QVariant();
}

bool isMissing(const QVariant &value)
{
    // Covers both an empty QVariant and one holding a null value.
    return !value.isValid() || value.isNull();
}

// The standard text form of values formatLabel has no rule for (maps, nested lists).
QString standardText(const QVariant &value)
{
    if (isMissing(value))
        return QStringLiteral("null");
    switch (value.typeId()) {
    // QVariantMap keeps its keys sorted, so an object {"b": [true, null], "a": false} reads {a:
    // false, b: [true, null]}.
    case QMetaType::QVariantMap: {
        QStringList parts;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts << it.key() + QStringLiteral(": ") + standardText(it.value());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        for (const QVariant &element : value.toList())
            parts << standardText(element);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QMetaType::Bool:
        // Booleans are spelled out here so they never reach formatLabel.
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return formatLabel(value);
    }
}

// A card line: nothing for a missing value or an empty text.
void addLine(QStringList &lines, const QVariant &value, const std::optional<QString> &prefix = std::nullopt,
    const std::optional<QString> &suffix = std::nullopt, bool parenthesis = false)
{
    if (isMissing(value))
        return;
    const QString text = formatLabel(value, prefix, suffix, parenthesis);
    // formatLabel may still produce an empty text, and such a line is dropped instead of being
    // left blank.
    if (!text.isEmpty())
        lines << text;
}

} // namespace

// --- SignalPresentation ---

QString SignalPresentation::missingValueText()
{
    return QCoreApplication::translate("SignalTable", "Error: Missing value");
}

QString SignalPresentation::pageCounterText(int page, int count)
{
    // Pages are counted from zero internally, so page 0 of 3 reads "1 / 3".
    return QString::number(page + 1) + QStringLiteral(" / ") + QString::number(count);
}

QString SignalPresentation::cardTitle(const FactorSignalData &signal)
{
    // Empty strings count as absent: an empty title falls back to the id, and an empty id gives an
    // empty title.
    if (signal.displayTitle && !signal.displayTitle->isEmpty())
        return *signal.displayTitle;
    if (signal.id && !signal.id->isEmpty())
        return *signal.id;
    return QString();
}

QPair<QStringList, QStringList> SignalPresentation::cardColumns(
    const FactorSignalData &signal, FactorClass factorClass)
{
    QStringList left;
    QStringList right;
    // The class chosen by the caller must match the concrete signal type. When the cast fails both
    // columns stay empty, as they do for factor groups.
    switch (factorClass) {
    case FactorClass::event:
        if (const auto *event = dynamic_cast<const FactorSignalDataEvent *>(&signal)) {
            addLine(left, optionalText(event->displayLocation));
            // The impact text gets "-" as both prefix and suffix for formatLabel.
            addLine(left, optionalText(event->displayImpact), QStringLiteral("-"), QStringLiteral("-"));
            addLine(right, optionalTime(event->startTime));
            addLine(right, optionalTime(event->endTime));
        }
        break;
    case FactorClass::measurement:
        if (const auto *measurement = dynamic_cast<const FactorSignalDataMeasurement *>(&signal)) {
            addLine(left, measurement->value ? QVariant(*measurement->value) : QVariant(), std::nullopt,
                measurement->unit);
            addLine(right, optionalTime(measurement->lastUpdateTime));
        }
        break;
    case FactorClass::state:
        if (const auto *state = dynamic_cast<const FactorSignalDataState *>(&signal)) {
            // The raw state is the value and its display form is the suffix, with parenthesis set.
            addLine(left, optionalText(state->state), std::nullopt, state->displayState, true);
            addLine(right, optionalTime(state->lastUpdateTime));
        }
        break;
    case FactorClass::factorGroup:
        break;
    }
    return { left, right };
}

QVariant SignalPresentation::fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QVariant();
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        // Every JSON number, integral or not, becomes a double.
        return value.toDouble();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &element : value.toArray())
            list << fromJson(element);
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    }
    // Reached only for a type value that none of the cases name.
    return QVariant();
}

QStringList SignalPresentation::displayValue(
    const QVariant &value, const std::optional<QString> &suffix, bool parenthesis)
{
    // Unlike the card lines, a missing value still gives a line with the error text, so every
    // table row shows something.
    if (isMissing(value))
        return { missingValueText() };
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QStringList lines;
        // Lists are flattened, nested ones too, into one line per element, each formatted with the
        // same suffix. An empty list gives no lines.
        for (const QVariant &element : value.toList())
            lines << displayValue(element, suffix, parenthesis);
        return lines;
    }
    // A map is shown in its standard text form, followed by the suffix formatted on its own from
    // an empty value.
    if (value.typeId() == QMetaType::QVariantMap)
        return { standardText(value)
            + (suffix ? formatLabel(QString(), std::nullopt, suffix, parenthesis) : QString()) };
    return { formatLabel(value, std::nullopt, suffix, parenthesis) };
}

QList<SignalPresentation::Row> SignalPresentation::tableRows(
    const FactorSignalData &signal, FactorClass tableKind)
{
    QList<Row> rows;
    auto row = [&rows](const QString &label, const QVariant &value,
                   const std::optional<QString> &suffix = std::nullopt, bool parenthesis = false) {
        rows.append({ label, displayValue(value, suffix, parenthesis) });
    };
    // Rows always come in this order: ID, Title, the type rows, the display data, then the signal
    // metadata. Missing metadata still gets a row showing the error text.
    row(QCoreApplication::translate("SignalTable", "ID"), optionalText(signal.id));
    row(QCoreApplication::translate("SignalTable", "Title"), optionalText(signal.displayTitle));
    // Type-specific rows appear only when the signal's own kind matches the requested table kind
    // and the cast succeeds.
    if (signal.kind() == tableKind) {
        if (const auto *event = dynamic_cast<const FactorSignalDataEvent *>(&signal)) {
            row(QCoreApplication::translate("SignalTable", "Categories"),
                event->categories ? QVariant(*event->categories) : QVariant());
            // The raw impact is the value and the display impact is its parenthesised suffix.
            row(QCoreApplication::translate("SignalTable", "Impact"),
                event->impact ? QVariant(*event->impact) : QVariant(), event->displayImpact, true);
            row(QCoreApplication::translate("SignalTable", "Location"), optionalText(event->displayLocation));
            row(QCoreApplication::translate("SignalTable", "Start time"), optionalTime(event->startTime));
            row(QCoreApplication::translate("SignalTable", "End time"), optionalTime(event->endTime));
        } else if (const auto *measurement = dynamic_cast<const FactorSignalDataMeasurement *>(&signal)) {
            row(QCoreApplication::translate("SignalTable", "Measurement value"),
                measurement->value ? QVariant(*measurement->value) : QVariant(), measurement->unit);
        } else if (const auto *state = dynamic_cast<const FactorSignalDataState *>(&signal)) {
            row(QCoreApplication::translate("SignalTable", "State"), optionalText(state->state),
                state->displayState, true);
        }
    }
    // Display data rows keep their order and use their keys as labels, untranslated; their JSON
    // values go through fromJson.
    for (const DisplayData &item : signal.displayData)
        row(item.key, fromJson(item.value));
    row(QCoreApplication::translate("SignalTable", "Signal ID"), optionalText(signal.signalId));
    row(QCoreApplication::translate("SignalTable", "Connector ID"), optionalText(signal.signalConnectorId));
    row(QCoreApplication::translate("SignalTable", "Signal type"), optionalText(signal.signalType));
    row(QCoreApplication::translate("SignalTable", "Signal subtype"), optionalText(signal.subtype));
    row(QCoreApplication::translate("SignalTable", "Creation time"), optionalTime(signal.creationTime));
    row(QCoreApplication::translate("SignalTable", "Last update time"), optionalTime(signal.lastUpdateTime));
    row(QCoreApplication::translate("SignalTable", "Retirement time"), optionalTime(signal.retirementTime));
    return rows;
}

// --- SignalPresentationModel ---

SignalPresentationModel::SignalPresentationModel(SituationService *service, QObject *parent)
    : QIdentityProxyModel(parent)
    , m_signals(new SignalListModel(service, this))
{
    // The list model is a child of this proxy. countChanged follows every insert, removal and
    // reset, so the page counter stays current.
    setSourceModel(m_signals);
    connect(this, &QAbstractItemModel::rowsInserted, this, &SignalPresentationModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &SignalPresentationModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &SignalPresentationModel::countChanged);
    // The filter sits on the application object because LanguageChange is sent there when a
    // translator is installed or removed.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool SignalPresentationModel::eventFilter(QObject *watched, QEvent *event)
{
    // The row count check avoids index(-1, 0) on an empty model, and only the text roles are
    // refreshed.
    if (event->type() == QEvent::LanguageChange && watched == QCoreApplication::instance() && rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0),
            { TitleRole, LeftLinesRole, RightLinesRole, TableRowsRole });
    return QIdentityProxyModel::eventFilter(watched, event);
}

void SignalPresentationModel::setFactor(const QString &canonicalName, FactorClass factorClass)
{
    const bool classChanged = factorClass != m_factorClass;
    // The class is stored before the list model hears of a new name, so any data() call caused by
    // that change already uses the new class.
    m_factorClass = factorClass;
    if (canonicalName != m_signals->factorCanonicalName()) {
        m_signals->setFactorCanonicalName(canonicalName);
    } else if (classChanged && rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
    }
}

QString SignalPresentationModel::factorCanonicalName() const
{
    return m_signals->factorCanonicalName();
}

FactorSignalDataPtr SignalPresentationModel::signalAt(int row) const
{
    return m_signals->signalAt(row);
}

QVariant SignalPresentationModel::data(const QModelIndex &index, int role) const
{
    // Roles numbered below TitleRole are answered by the source model.
    if (role < TitleRole)
        return QIdentityProxyModel::data(index, role);
    const FactorSignalDataPtr signal = index.isValid() ? signalAt(index.row()) : nullptr;
    if (!signal)
        return {};
    switch (role) {
    case TitleRole:
        return SignalPresentation::cardTitle(*signal);
    case LeftLinesRole:
        // cardColumns is computed in full for each side, so the left and right roles each build
        // both lists.
        return SignalPresentation::cardColumns(*signal, m_factorClass).first;
    case RightLinesRole:
        return SignalPresentation::cardColumns(*signal, m_factorClass).second;
    case TableRowsRole: {
        QVariantList rows;
        for (const SignalPresentation::Row &row : SignalPresentation::tableRows(*signal, m_factorClass))
            rows << QVariantMap { { QStringLiteral("label"), row.label },
                { QStringLiteral("values"), row.values } };
        return rows;
    }
    case SignalIdTextRole:
        // An empty string, not an invalid variant, is returned when the signal has no signal id.
        return signal->signalId.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> SignalPresentationModel::roleNames() const
{
    // Custom names are added to the source's names so the source roles stay reachable from QML.
    QHash<int, QByteArray> names = QIdentityProxyModel::roleNames();
    names.insert(TitleRole, "title");
    names.insert(LeftLinesRole, "leftLines");
    names.insert(RightLinesRole, "rightLines");
    names.insert(TableRowsRole, "tableRows");
    names.insert(SignalIdTextRole, "signalIdText");
    return names;
}

// --- SignalTableController ---

SignalTableController::SignalTableController(QObject *parent)
    : QObject(parent)
{
}

SituationService *SignalTableController::service() const
{
    return m_service ? m_service.data() : SituationService::instanceIfReady();
}

void SignalTableController::setModel(SignalPresentationModel *model)
{
    if (m_model == model)
        return;
    // Only the old model's connections to this controller are dropped. countChanged is forwarded
    // as changed so that the counter and nextPage follow the row count.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model)
        connect(model, &SignalPresentationModel::countChanged, this, &SignalTableController::changed);
    emit changed();
}

void SignalTableController::setInitialPage(int page)
{
    if (m_initialPage == page)
        return;
    m_initialPage = page;
    // The initial page moves the current page only until the user has paged once, so a later
    // change of the initial page does not jump away from the user's page.
    if (!m_paged)
        m_currentPage = page;
    emit changed();
}

QString SignalTableController::pageCounterText() const
{
    return SignalPresentation::pageCounterText(m_currentPage, m_model ? m_model->count() : 0);
}

int SignalTableController::nextPage() const
{
    const int count = m_model ? m_model->count() : 0;
    // The result is clamped into the rows: with 3 rows the page after 2 stays 2. With no rows,
    // min(1, -1) is -1, which max lifts to 0.
    return std::max(0, std::min(m_currentPage + 1, count - 1));
}

int SignalTableController::previousPage() const
{
    return std::max(0, m_currentPage - 1);
}

void SignalTableController::onPageChanged(int page)
{
    // Marked before the checks, so even a report of the same page stops later initial-page changes
    // from moving it.
    m_paged = true;
    if (m_model) {
        // The selection is reported even when the page did not change. When there is no signal at
        // that row, nothing is reported.
        if (const FactorSignalDataPtr signal = m_model->signalAt(page)) {
            // Silently: the situation view stays as it is and reopens here when it redraws.
            if (SituationService *situation = service())
                situation->setSelectedSignalID(signal.get(), false);
        }
    }
    if (m_currentPage == page)
        return;
    m_currentPage = page;
    emit changed();
}

} // namespace vantra
