#pragma once

// Shared by the situation display and dashboard tests: a situation API that
// serves areas from JSON and factors and signals built in C++, a clock that
// stands still, a system service with chosen preferences, German texts.

#include "src/situation/situation_clock.h"
#include "src/situation/situation_data.h"
#include "src/situation/situation_data_parser.h"
#include "src/situation/situation_service.h"
#include "src/system/system_service.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTranslator>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantra::testing {

// Thrown by the fake API when a test wants a fetch to fail outright.
struct FetchFailure : std::runtime_error {
    FetchFailure()
        : std::runtime_error("fetch failed")
    {
    }
};

class DisplayFakeApi : public SituationApi {
public:
    QByteArray areasBody = "{\"home\":null,\"areas\":[]}";
    // Builders of factor documents by canonical name; missing: not found.
    QHash<QString, std::function<std::unique_ptr<Factor>()>> factors;
    QHash<QString, FactorSignalDataList> signalLists;
    bool signalsThrow = false;

    QCoro::Task<AreasFetch> getAreas() override
    {
        AreasFetch fetch;
        fetch.areas = AreasParser::parse(areasBody);
        co_return fetch;
    }
    QCoro::Task<FactorFetch> getFactor(QString canonicalName) override
    {
        FactorFetch fetch;
        if (auto builder = factors.value(canonicalName))
            fetch.factor = builder();
        else
            fetch.statusCode = 404;
        co_return fetch;
    }
    QCoro::Task<SignalsFetch> getFactorSignalData(QString canonicalName, FactorClass) override
    {
        if (signalsThrow)
            throw FetchFailure();
        SignalsFetch fetch;
        fetch.signalList = signalLists.value(canonicalName);
        co_return fetch;
    }
};

// Runs a task to its end in a local event loop and passes its failure on.
inline void runTask(QCoro::Task<void> task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = run();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

// Installs a manual clock for the lifetime of the object.
class StillClock {
public:
    explicit StillClock(qint64 startMs = 1'800'000'000'000)
        : clock(startMs)
    {
        SituationClock::install(&clock);
    }
    ~StillClock() { SituationClock::install(nullptr); }
    qint64 now() const { return clock.nowMs(); }
    ManualSituationClock clock;
};

// English or German texts of the app while the object lives.
class Language {
public:
    explicit Language(bool german)
    {
        QLocale::setDefault(QLocale(german ? QStringLiteral("de_DE") : QStringLiteral("en_US")));
        if (german && m_translator.load(QStringLiteral(":/i18n/vantra_de.qm")))
            QCoreApplication::installTranslator(&m_translator);
    }
    ~Language()
    {
        QCoreApplication::removeTranslator(&m_translator);
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    bool loaded() const { return !m_translator.isEmpty(); }

private:
    QTranslator m_translator;
};

inline QJsonObject areaJson(const QString &cn, const QString &displayName, std::optional<double> value = 0.2,
    const QString &factor = {})
{
    QJsonObject area {
        { QStringLiteral("canonicalName"), cn },
        { QStringLiteral("location"),
            QJsonObject {
                { QStringLiteral("displayName"), displayName }, { QStringLiteral("searchName"), cn } } },
        { QStringLiteral("statusThresholdYellow"), 0.4 },
        { QStringLiteral("statusThresholdRed"), 0.7 },
        { QStringLiteral("children"), QJsonArray() },
        { QStringLiteral("neighbors"), QJsonArray() },
        { QStringLiteral("statusValue"), value ? QJsonValue(*value) : QJsonValue() },
        { QStringLiteral("evaluationTimestamp"), QStringLiteral("2027-01-15T08:00:00.000Z") },
    };
    area.insert(QStringLiteral("factor"), factor.isEmpty() ? QJsonValue() : QJsonValue(factor));
    return area;
}

inline QByteArray areasDocument(const QJsonArray &areas, const QString &home = {})
{
    return QJsonDocument(
        QJsonObject { { QStringLiteral("home"), home.isEmpty() ? QJsonValue() : QJsonValue(home) },
            { QStringLiteral("areas"), areas } })
        .toJson(QJsonDocument::Compact);
}

inline Factor *makeFactor(const QString &cn, const QString &name, FactorClass factorClass,
    QList<Factor *> children = {}, std::optional<double> value = 0.3)
{
    return new Factor(
        Factor::defaultIcon, factorClass, cn, name, { 0.4, 0.7 }, value, std::nullopt, children);
}

// A system service with the given stored preferences (strings as stored).
inline std::unique_ptr<SystemService> systemWith(const QMap<QString, QString> &stored)
{
    auto system = std::make_unique<SystemService>();
    QMap<QString, QString> all { { QStringLiteral("Locale"), QStringLiteral("en_US") } };
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        all.insert(it.key(), it.value());
    system->applyStoredPreferences(all);
    return system;
}

// A situation service over the fake API with its own system service.
struct ServiceRig {
    explicit ServiceRig(const QMap<QString, QString> &preferences = {})
        : system(systemWith(preferences))
    {
        auto owned = std::make_unique<DisplayFakeApi>();
        api = owned.get();
        service = std::make_unique<SituationService>(std::move(owned));
        service->setSystemService(system.get());
    }
    // One refresh cycle (the first one loads the areas and selects one).
    void cycle() { runTask(service->refresh()); }

    DisplayFakeApi *api = nullptr;
    std::unique_ptr<SystemService> system;
    std::unique_ptr<SituationService> service;
};

} // namespace vantra::testing
