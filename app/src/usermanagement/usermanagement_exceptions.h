#pragma once

#include "common/exception.h"

namespace vantra {

// Failures of group management. Codes: 25 adding, 26 removing (details: the
// addresses concerned), 27 the user may not manage the group.
class APP_EXPORT UserManagementException : public AbstractQelException {
public:
    static constexpr int AddFailed = 25;
    static constexpr int RemoveFailed = 26;
    static constexpr int NotAllowed = 27;

    using AbstractQelException::AbstractQelException;

    static UserManagementException addFailed(const QStringList &addresses);
    static UserManagementException removeFailed(const QStringList &addresses);
    static UserManagementException notAllowed();

    QString typeName() const override { return QStringLiteral("UserManagementException"); }
};

} // namespace vantra
