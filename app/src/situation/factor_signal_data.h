#pragma once

#include "app_export.h"
#include "situation_data.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vantra {

// One labelled item of a signal's table. value: any JSON value (undefined: absent).
struct APP_EXPORT DisplayData {
    QString key;
    QJsonValue value = QJsonValue(QJsonValue::Undefined);
    bool operator==(const DisplayData &) const = default;
};

// A signal of a leaf factor, delivered by an outside data source.
class APP_EXPORT FactorSignalData {
public:
    virtual ~FactorSignalData();

    // The factor class whose signals have this kind.
    virtual FactorClass kind() const = 0;
    // Negative, zero or positive; std::invalid_argument for another kind.
    virtual int compareTo(const FactorSignalData &other) const = 0;
    // Every field equal (views use it to tell what changed between two fetches).
    virtual bool equals(const FactorSignalData &other) const;

    std::optional<QString> signalConnectorId;
    std::optional<QString> signalId;
    std::optional<QString> signalType;
    std::optional<QString> subtype;
    std::optional<QString> id;
    std::optional<QString> displayTitle;
    QList<DisplayData> displayData;
    QDateTime creationTime; // invalid: absent
    QDateTime lastUpdateTime;
    QDateTime retirementTime;

protected:
    FactorSignalData() = default;
    FactorSignalData(const FactorSignalData &) = default;
    void checkKind(const FactorSignalData &other) const;
};

using FactorSignalDataPtr = std::shared_ptr<const FactorSignalData>;
using FactorSignalDataList = QList<FactorSignalDataPtr>;

class APP_EXPORT FactorSignalDataEvent : public FactorSignalData {
public:
    FactorClass kind() const override { return FactorClass::event; }
    // By start time, earlier first; without start time first.
    int compareTo(const FactorSignalData &other) const override;
    bool equals(const FactorSignalData &other) const override;

    std::optional<QStringList> categories;
    std::optional<qint64> impact;
    std::optional<QString> displayImpact;
    std::optional<QString> displayLocation;
    QDateTime startTime;
    QDateTime endTime;
};

class APP_EXPORT FactorSignalDataMeasurement : public FactorSignalData {
public:
    FactorClass kind() const override { return FactorClass::measurement; }
    // By id, code unit by code unit; without id first.
    int compareTo(const FactorSignalData &other) const override;
    bool equals(const FactorSignalData &other) const override;

    std::optional<double> value;
    std::optional<QString> unit;
};

class APP_EXPORT FactorSignalDataState : public FactorSignalData {
public:
    FactorClass kind() const override { return FactorClass::state; }
    // By id, code unit by code unit; without id first.
    int compareTo(const FactorSignalData &other) const override;
    bool equals(const FactorSignalData &other) const override;

    std::optional<QString> state;
    std::optional<QString> displayState;
};

// Sorts with compareTo (stable).
APP_EXPORT void sortSignals(FactorSignalDataList &signalList);

} // namespace vantra
