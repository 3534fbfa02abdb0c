#pragma once

#include "app_export.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <stdexcept>

namespace vantra {

// Base of the application's own error kinds. An ordinary error (not a
// programming error): derives from std::runtime_error.
class APP_EXPORT AbstractQelException : public std::runtime_error {
public:
    explicit AbstractQelException(QString message, std::optional<int> code = std::nullopt,
        std::optional<QStringList> details = std::nullopt, std::exception_ptr causedBy = nullptr,
        std::optional<QString> causeStackTrace = std::nullopt);

    const QString &message() const { return m_message; }
    std::optional<int> code() const { return m_code; }
    const std::optional<QStringList> &details() const { return m_details; }
    std::exception_ptr causedBy() const { return m_causedBy; }
    const std::optional<QString> &causeStackTrace() const { return m_causeStackTrace; }

    // The runtime type name used in the text form; every subclass overrides it.
    virtual QString typeName() const { return QStringLiteral("AbstractQelException"); }

    // True when the error means the service could not be reached (the
    // authentication provider's temporary session loss); the request frame
    // then reports the connection as lost.
    virtual bool meansConnectionLoss() const { return false; }

    // "<type>: <message> (Code: <code>)\r\n[<details>]\r\n caused by:<cause>\r\n <stack>"
    QString toString() const;
    const char *what() const noexcept override;

private:
    QString m_message;
    std::optional<int> m_code;
    std::optional<QStringList> m_details;
    std::exception_ptr m_causedBy;
    std::optional<QString> m_causeStackTrace;
    mutable QByteArray m_whatCache;
};

// A readable text for any caught error: the text form of our own kinds,
// what() for other std::exceptions.
APP_EXPORT QString describeException(const std::exception_ptr &error);

// True for programming errors (std::logic_error and its kinds, and anything
// that is not a std::exception), which are never handled as ordinary failures.
APP_EXPORT bool isProgrammingError(const std::exception_ptr &error);

} // namespace vantra
