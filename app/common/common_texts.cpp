/*
 * Each function translates its text at call time rather than caching it, so whatever translator is
 * installed when a screen asks applies.
 */
#include "common_texts.h"

#include <QCoreApplication>

namespace vantra::common_texts {

QString passwordPolicy()
{
    return QCoreApplication::translate("CommonTexts", "The password must conform to the password policy!");
}
QString passwordResetRequired()
{
    return QCoreApplication::translate("CommonTexts",
        "For security reasons, you have to reset your password before performing further actions.");
}
QString incorrectCurrentPassword()
{
    return QCoreApplication::translate("CommonTexts", "The entered current password is incorrect.");
}
QString tooManyRequests()
{
    return QCoreApplication::translate(
        "CommonTexts", "There were too many requests. Please try again later.");
}
QString sessionExpired()
{
    return QCoreApplication::translate("CommonTexts", "Your session has expired. Please log in again.");
}
// Wider than sessionExpired: it also covers a session that could not be restored.
QString sessionNotRestored()
{
    return QCoreApplication::translate(
        "CommonTexts", "Your session has expired or could not be restored. Please log in again.");
}
QString authenticationServerUnreachable()
{
    return QCoreApplication::translate("CommonTexts",
        "Failed to connect to authentication server. Please check your network connection and try again.");
}
QString errorOccurred()
{
    // The fallback that presentAccountError shows for every code it does not map, including a
    // missing one.
    return QCoreApplication::translate("CommonTexts", "An error occurred.");
}

} // namespace vantra::common_texts
