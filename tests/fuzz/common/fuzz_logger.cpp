// The logger without files or console: the parsers' log texts are still built
// (their inputs are under test), then dropped.
#include "common/logger.h"

namespace vantra {

void Logger::log(LogLevel, const QString &message, const QString &error, const QString &stackTrace)
{
    volatile qsizetype length = message.size() + error.size() + stackTrace.size();
    (void)length;
}

Logger &logger()
{
    static Logger instance;
    return instance;
}

// Whole payloads: what is dropped need not be cut.
QString clipForLog(const QString &payload)
{
    return payload;
}

} // namespace vantra
