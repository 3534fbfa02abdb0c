/*
 * Factories for the group-management exceptions, each with a fixed message and code; the add and
 * remove variants carry the affected addresses as details.
 */
#include "usermanagement_exceptions.h"

namespace vantra {

UserManagementException UserManagementException::addFailed(const QStringList &addresses)
{
    return UserManagementException(QStringLiteral("Failed to add users to a group"), AddFailed, addresses);
}

UserManagementException UserManagementException::removeFailed(const QStringList &addresses)
{
    return UserManagementException(
        QStringLiteral("Failed to remove users from a group"), RemoveFailed, addresses);
}

UserManagementException UserManagementException::notAllowed()
{
    return UserManagementException(QStringLiteral("Not allowed to manage group"), NotAllowed);
}

} // namespace vantra
