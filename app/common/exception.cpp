/*
 * Builds the text form of the application's own errors and sorts caught errors into ordinary
 * failures and programming errors. toString() joins the type name, code, details and the cause's
 * text, and reaches the cause through describeException(). what() keeps that text in a mutable
 * buffer, so the pointer it returns stays valid after the call.
 */
#include "exception.h"

namespace vantra {

// The message is also handed to std::runtime_error as a std::string; what() falls back to that
// copy if building the full text throws.
AbstractQelException::AbstractQelException(QString message, std::optional<int> code,
    std::optional<QStringList> details, std::exception_ptr causedBy, std::optional<QString> causeStackTrace)
    : std::runtime_error(message.toStdString())
    , m_message(std::move(message))
    , m_code(code)
    , m_details(std::move(details))
    , m_causedBy(std::move(causedBy))
    , m_causeStackTrace(std::move(causeStackTrace))
{
}

QString AbstractQelException::toString() const
{
    QString text = typeName() + QStringLiteral(": ") + m_message;
    if (m_code)
        text += QStringLiteral(" (Code: %1)").arg(*m_code);
    if (m_details && !m_details->isEmpty())
        text += QStringLiteral("\r\n[") + m_details->join(QStringLiteral(", ")) + QLatin1Char(']');
    if (m_causedBy) {
        // The stored cause is rethrown and described by its own toString(), so a chain of causes
        // nests: each level adds its own code, details and cause.
        text += QStringLiteral("\r\n caused by:") + describeException(m_causedBy);
        if (m_causeStackTrace)
            text += QStringLiteral("\r\n ") + *m_causeStackTrace;
    }
    return text;
}

const char *AbstractQelException::what() const noexcept
{
    try {
        // Each call overwrites the cache, so a pointer from an earlier what() call on the same
        // object is invalidated by the next call.
        m_whatCache = toString().toUtf8();
        return m_whatCache.constData();
    } catch (...) {
        return std::runtime_error::what();
    }
}

QString describeException(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const AbstractQelException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

bool isProgrammingError(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::logic_error &) {
        return true;
    } catch (const std::exception &) {
        return false;
    } catch (...) {
        return true;
    }
}

} // namespace vantra
