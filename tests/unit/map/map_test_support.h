#pragma once

// Shared by the map tests: a private log folder and small area builders.

#include "common/safeplatformaccess.h"
#include "src/situation/situation_data.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <memory>

namespace vantra::maptest {

// Sends the log file to a private folder; text() reads what was logged since mark().
class LogCapture {
public:
    LogCapture()
    {
        QHash<QString, QString> env;
        const auto system = QProcessEnvironment::systemEnvironment();
        for (const QString &key : system.keys())
            env.insert(key, system.value(key));
        env.insert(QStringLiteral("LOCALAPPDATA"), m_dir.path());
        env.remove(QStringLiteral("VANTRA_GEOCODER_URL"));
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

inline std::unique_ptr<Area> makeArea(
    const QString &canonicalName, const QString &searchName, std::optional<double> value = 0.2)
{
    return std::make_unique<Area>(canonicalName, canonicalName, searchName, SituationThreshold { 0.4, 0.7 },
        value, std::nullopt, std::nullopt);
}

} // namespace vantra::maptest
