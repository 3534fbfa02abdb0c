#pragma once

// Shared by the situation unit and integration tests: a private log folder,
// a situation API that serves canned documents, a clock that stands still.

#include "common/safeplatformaccess.h"
#include "src/requests/qel_api_requests.h"
#include "src/situation/factor_signal_data_parser.h"
#include "src/situation/situation_clock.h"
#include "src/situation/situation_data_parser.h"
#include "src/situation/situation_service.h"
#include "src/system/system_service.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace vantra::testing {

// Sends the log file to a private folder; text() reads what was logged since mark().
class SituationLogCapture {
public:
    SituationLogCapture()
    {
        QHash<QString, QString> env;
        const auto system = QProcessEnvironment::systemEnvironment();
        for (const QString &key : system.keys())
            env.insert(key, system.value(key));
        env.insert(QStringLiteral("LOCALAPPDATA"), m_dir.path());
        // Integration runs keep the program's files for the secrets audit (cmake/VantraTesting.cmake).
        m_dir.setAutoRemove(qEnvironmentVariableIsEmpty("VANTRA_AUDIT_DIR"));
        SafePlatform::overrideEnvironmentForTesting(env);
    }
    QString all() const
    {
        QString text;
        const QDir logs(m_dir.path() + QStringLiteral("/Corvexa/Vantra/logs"));
        for (const QString &name : logs.entryList(QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    void mark() { m_mark = all().size(); }
    QString text() const { return all().mid(m_mark); }

private:
    QTemporaryDir m_dir;
    qsizetype m_mark = 0;
};

// Lets a test hold calls of the fake API until it releases them.
class CallGate : public QObject {
    Q_OBJECT
public:
    void release() { emit released(); }
signals:
    void released();
};

// Serves documents as the service would, through the real parsers.
class FakeSituationApi : public SituationApi {
public:
    QByteArray areasBody = "{\"home\":null,\"areas\":[]}";
    int areasStatus = 200;
    bool areasConnectionFails = false;
    QHash<QString, QByteArray> factorBodies; // missing: 404
    QHash<QString, int> factorStatus; // answers this status instead of the body
    bool factorConnectionFails = false;
    QHash<QString, QByteArray> signalBodies; // missing: 404
    QHash<QString, int> signalStatus; // answers this status instead of the body
    bool signalConnectionFails = false;
    CallGate *areasGate = nullptr; // while set, getAreas waits for release()
    CallGate *factorGate = nullptr; // while set, getFactor waits for release()
    int areasCalls = 0;
    QList<qint64> areasCallTimes; // clock time of each areas call (ms)
    // Like the request frame: each areas call tells this service whether the host answered.
    SystemService *reportsTo = nullptr;
    QStringList factorCalls;
    QStringList signalCalls;

    QCoro::Task<AreasFetch> getAreas() override
    {
        ++areasCalls;
        areasCallTimes << SituationClock::current().nowMs();
        if (areasGate) {
            CallGate *gate = areasGate;
            co_await qCoro(gate, &CallGate::released);
        }
        if (reportsTo)
            reportsTo->setConnectionLost(areasConnectionFails);
        AreasFetch fetch;
        fetch.connectionFailed = areasConnectionFails;
        fetch.statusCode = areasConnectionFails ? -1 : areasStatus;
        if (!areasConnectionFails && areasStatus == 200) {
            try {
                fetch.areas = AreasParser::parse(areasBody);
            } catch (const FormatError &) {
                fetch.readable = false;
            }
        }
        co_return fetch;
    }
    QCoro::Task<FactorFetch> getFactor(QString canonicalName) override
    {
        factorCalls << canonicalName;
        if (factorGate) {
            CallGate *gate = factorGate;
            co_await qCoro(gate, &CallGate::released);
        }
        FactorFetch fetch;
        fetch.connectionFailed = factorConnectionFails;
        if (factorConnectionFails)
            fetch.statusCode = -1;
        else if (factorStatus.contains(canonicalName))
            fetch.statusCode = factorStatus.value(canonicalName);
        else if (!factorBodies.contains(canonicalName))
            fetch.statusCode = 404;
        if (fetch.statusCode == 200)
            fetch.factor
                = FactorParser::parse(QJsonDocument::fromJson(factorBodies.value(canonicalName)).object());
        co_return fetch;
    }
    QCoro::Task<SignalsFetch> getFactorSignalData(QString canonicalName, FactorClass factorClass) override
    {
        signalCalls << canonicalName;
        SignalsFetch fetch;
        fetch.connectionFailed = signalConnectionFails;
        if (signalConnectionFails)
            fetch.statusCode = -1;
        else if (signalStatus.contains(canonicalName))
            fetch.statusCode = signalStatus.value(canonicalName);
        else if (!signalBodies.contains(canonicalName))
            fetch.statusCode = 404;
        if (fetch.statusCode == 200) {
            const QJsonDocument document = QJsonDocument::fromJson(signalBodies.value(canonicalName));
            if (!document.isArray())
                throw ResponseTypeError("Signals of a factor are not a JSON array");
            if (auto list = FactorSignalDataParser::parseList(factorClass, document.array()))
                fetch.signalList = std::move(*list);
            else
                fetch.readable = false;
        }
        co_return fetch;
    }
};

// Runs a task to its end in a local event loop and passes its failure on
// (QCoro::waitFor would wait forever for a task that fails).
inline void waitForTask(QCoro::Task<void> task)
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
class ClockScope {
public:
    explicit ClockScope(qint64 startMs = 1'800'000'000'000)
        : clock(startMs)
    {
        SituationClock::install(&clock);
    }
    ~ClockScope() { SituationClock::install(nullptr); }
    ManualSituationClock clock;
};

// JSON written with single quotes, for readable literals.
inline QByteArray j(const char *text)
{
    QByteArray json(text);
    json.replace('\'', '"');
    return json;
}

// JSON builders for small documents.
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

inline QByteArray areasDocument(const QJsonArray &areas, const QJsonValue &home = QJsonValue())
{
    return QJsonDocument(QJsonObject { { QStringLiteral("home"), home }, { QStringLiteral("areas"), areas } })
        .toJson(QJsonDocument::Compact);
}

inline QJsonObject factorJson(
    const QString &cn, const QString &factorClass, double value = 0.3, const QJsonArray &children = {})
{
    return QJsonObject {
        { QStringLiteral("canonicalName"), cn },
        { QStringLiteral("displayName"), cn },
        { QStringLiteral("icon"), QStringLiteral("0xe2bd") },
        { QStringLiteral("statusThresholdYellow"), 0.4 },
        { QStringLiteral("statusThresholdRed"), 0.7 },
        { QStringLiteral("statusValue"), value },
        { QStringLiteral("factorClass"), factorClass },
        { QStringLiteral("factors"), children },
    };
}

inline QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace vantra::testing
