#pragma once

#include "app_export.h"

#include <QCoreApplication>
#include <QObject>
#include <exception>

namespace vantra {

class AuthenticationException;

// The error presentation of the manage account page, shared with its dialogs.
class APP_EXPORT ManageAccountErrors {
    Q_DECLARE_TR_FUNCTIONS(ManageAccountPage)

public:
    // By the exception's code: a snackbar near page, or a message dialog
    // followed at once by a logout (reset required, session not recoverable).
    // Nothing is awaited.
    static void handleCommonErrors(const AuthenticationException &error, QObject *page);
    // The same for any error: other kinds get the general message.
    static void handleCommonErrors(std::exception_ptr error, QObject *page);
};

} // namespace vantra
