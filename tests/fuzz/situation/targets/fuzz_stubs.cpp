// What the parsers need from the rest of the application, without it: the
// logger discards (its formatting is not under test here), the label formats
// are the defaults, the platform is a desktop.
#include "common/logger.h"
#include "common/safeplatformaccess.h"
#include "common/styling/label_format.h"

namespace vantra {

void Logger::log(LogLevel, const QString &message, const QString &error, const QString &stackTrace)
{
    // Build the texts as the real logger would, so their inputs are exercised.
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

LabelFormats LabelFormats::fromSystemService()
{
    return LabelFormats();
}

bool SafePlatform::isAndroid()
{
    return false;
}

bool SafePlatform::isIOS()
{
    return false;
}

} // namespace vantra
