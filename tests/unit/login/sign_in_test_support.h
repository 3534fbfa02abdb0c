/*
 * Fakes that the sign-in controllers run against in tests, reached by the controllers once a test
 * installs them. FakeUi records every dialog request and snackbar it is asked to show.
 * FakeSignInServices records each call as text in calls, throws the failure a test put in failures
 * for that operation, and holds its sign-in operations while gate is closed. FakeAuthState lets a
 * test set the sign-in state and announce it. Because step records the call, then waits at the
 * gate, then reads failures, a test can hold an operation and choose its outcome before opening
 * the gate.
 */
#pragma once

// Fakes for the sign-in controllers: a user interface that records what it is asked to show,
// services that record what they are asked to do and fail on request, and a sign-in state the
// test sets.

#include "authentication/authentication_exceptions.h"
#include "authentication/authentication_service.h"
#include "common/confirm_identity/sign_in_services.h"
#include "common/dialog.h"

#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <exception>
#include <optional>
#include <qcoro/qcorosignal.h>
#include <type_traits>

namespace vantra::testing {

class FakeUi : public UiPort {
public:
    // QPointer, so a request deleted elsewhere turns null and open() skips it.
    QList<QPointer<DialogRequest>> dialogs;
    // snackbars, snackbarSpecs and snackbarPages each grow by one entry per snackbar, so one index
    // describes the same snackbar in all three.
    QStringList snackbars;
    QList<QObject *> snackbarPages;
    QList<SnackbarSpec> snackbarSpecs;

    // Only records the request; it stays open until the test or dismissOpen finishes it.
    void presentDialog(DialogRequest *request) override { dialogs << request; }
    bool presentSnackbar(const SnackbarSpec &spec, QObject *page) override
    {
        snackbars << spec.text;
        snackbarSpecs << spec;
        snackbarPages << page;
        // Always reports the snackbar as shown.
        return true;
    }
    bool hasRootMessenger() const override { return true; }

    // Dismisses what is still open, so no task is left waiting for an answer when the test ends.
    void dismissOpen()
    {
        // Finishes with an invalid QVariant, the answer the tests also use for a dismissed dialog.
        // Iterating the separate list from open() means dialogs opened in response are not visited
        // in this pass.
        for (DialogRequest *dialog : open())
            dialog->finish(QVariant());
    }

    // The dialogs still waiting for an answer.
    QList<DialogRequest *> open() const
    {
        QList<DialogRequest *> result;
        // Null pointers and finished requests are left out.
        for (const auto &d : dialogs)
            if (d && !d->isFinished())
                result << d;
        return result;
    }
};

class FakeAuthState : public AuthenticationService {
public:
    // Sets the state members of AuthenticationService in one go, always marking a login in
    // progress. It emits changed only once, after every field is set, so a listener never sees
    // half a state.
    void set(std::optional<MfaType> pending, bool newPassword, bool confirmation, bool reset,
        const QString &destination = {})
    {
        m_loginInProgress = true;
        m_pendingMfaType = pending;
        m_pendingMfaDestination = destination;
        m_newPasswordRequired = newPassword;
        m_userConfirmationPending = confirmation;
        m_passwordResetRequired = reset;
        emit changed();
    }
};

// Lets a test hold an operation until it says so.
class Gate : public QObject {
    Q_OBJECT
public:
    // A step that reaches the gate while this is true waits for opened; setting it has no effect
    // on a step already past the gate.
    bool closed = false;
    void open()
    {
        // Cleared before the signal, so steps resumed by it do not wait again.
        closed = false;
        emit opened();
    }
signals:
    void opened();
};

// Failure codes for FakeSignInServices::failures.
constexpr int kNoCode = -1; // an AuthenticationException without code
// Both values are checked in step before any code goes to AuthenticationException::fromCode, so
// neither ever reaches it.
constexpr int kStateError = -2; // the provider's "No user session in progress" error

class FakeSignInServices : public SignInServices {
public:
    // One entry per call, in call order, written with its arguments, for example
    // login(name|password|0); setPropertyValue records only its key.
    QStringList calls;
    // Operation name → how it fails (an AuthenticationException code, kNoCode or kStateError).
    QHash<QString, int> failures;
    // Returned by platformCompatibility until refreshApiInfos replaces it with
    // compatibilityAfterRefresh, when that is set.
    PlatformCompatibility compatibility = PlatformCompatibility::Compatible;
    std::optional<PlatformCompatibility> compatibilityAfterRefresh;
    RememberedCredentials remembered;
    bool rememberFlag = false;
    QString baseUrl = QStringLiteral("https://server.example/api");
    QHash<QString, QString> properties;
    FakeAuthState state;
    Gate gate; // while closed, login and the provider operations wait
    // What confirmIdentity returns when identityAsksForCode is false.
    bool identityResult = true;
    bool identityAsksForCode = false;
    // Whatever the code requester returned, kept for the test to inspect.
    std::optional<QString> codeFromRequester;
    QString expectedCode = QStringLiteral("123456");
    MfaCodeSource codeSource; // what the challenge names as the code's origin

    QCoro::Task<RememberedCredentials> rememberedCredentials() override { co_return remembered; }
    bool rememberCredentials() const override { return rememberFlag; }
    QString versionLine() const override { return QStringLiteral("Vantra 1.2.3 (Build 45)"); }
    // Records only the key in calls and keeps the value in properties.
    QCoro::Task<void> setPropertyValue(QString key, QString value) override
    {
        calls << QStringLiteral("setPropertyValue(%1)").arg(key);
        properties.insert(key, value);
        co_return;
    }
    PlatformCompatibility platformCompatibility() const override { return compatibility; }
    QCoro::Task<void> refreshApiInfos() override
    {
        calls << QStringLiteral("refreshApiInfos");
        // Without compatibilityAfterRefresh the compatibility stays as it was.
        if (compatibilityAfterRefresh)
            compatibility = *compatibilityAfterRefresh;
        co_return;
    }
    QString apiBaseUrl() const override { return baseUrl; }
    // remember is formatted as 0 or 1, the form the login tests compare.
    QCoro::Task<void> login(QString name, QString password, bool remember) override
    {
        co_await step(
            QStringLiteral("login(%1|%2|%3)").arg(name, password).arg(remember), QStringLiteral("login"));
    }
    // Never held by the gate and never failing; records withoutValidSession as 0 or 1 and reports
    // success.
    QCoro::Task<bool> logout(bool withoutValidSession) override
    {
        calls << QStringLiteral("logout(%1)").arg(withoutValidSession);
        co_return true;
    }

    AuthenticationService *authenticationState() const override
    {
        // const_cast because the interface method is const yet hands out a mutable state object.
        return const_cast<FakeAuthState *>(&state);
    }
    QCoro::Task<void> sendMfaCode(QString code) override
    {
        co_await step(QStringLiteral("sendMfaCode(%1)").arg(code), QStringLiteral("sendMfaCode"));
    }
    QCoro::Task<void> sendNewPassword(QString password, bool remember) override
    {
        co_await step(QStringLiteral("sendNewPassword(%1|%2)").arg(password).arg(remember),
            QStringLiteral("sendNewPassword"));
    }
    QCoro::Task<void> confirmSignUp(QString code) override
    {
        co_await step(QStringLiteral("confirmSignUp(%1)").arg(code), QStringLiteral("confirmSignUp"));
    }
    // The failure key is resend, not the call text.
    QCoro::Task<void> resendSignUpConfirmationMessage() override
    {
        co_await step(QStringLiteral("resendSignUpConfirmationMessage"), QStringLiteral("resend"));
    }
    // The failure key is resendReset.
    QCoro::Task<void> resendPasswordResetCode() override
    {
        co_await step(QStringLiteral("resendPasswordResetCode"), QStringLiteral("resendReset"));
    }
    QCoro::Task<void> requestPasswordReset(QString userName) override
    {
        co_await step(
            QStringLiteral("requestPasswordReset(%1)").arg(userName), QStringLiteral("requestPasswordReset"));
    }
    QCoro::Task<void> completePasswordReset(QString password, QString code) override
    {
        co_await step(QStringLiteral("completePasswordReset(%1|%2)").arg(password, code),
            QStringLiteral("completePasswordReset"));
    }
    // Goes through step like the other operations. It then returns identityResult, or asks the
    // requester for a code naming codeSource and returns whether that code equals expectedCode.
    QCoro::Task<bool> confirmIdentity(QString password, MfaCodeRequester requester) override
    {
        co_await step(QStringLiteral("confirmIdentity(%1)").arg(password), QStringLiteral("confirmIdentity"));
        if (!identityAsksForCode)
            co_return identityResult;
        codeFromRequester = co_await requester(codeSource);
        co_return codeFromRequester == expectedCode;
    }

private:
    // call is what gets recorded, and operation is the key looked up in failures; they differ, for
    // example resend for resendSignUpConfirmationMessage.
    QCoro::Task<void> step(QString call, QString operation)
    {
        // Recorded before waiting or failing, so held and failed operations appear in calls too.
        calls << call;
        // Suspends until the next opened signal, through QCoro.
        if (gate.closed)
            co_await qCoro(&gate, &Gate::opened);
        // failures is read only after the gate opens, so a test may add a failure while the
        // operation is held.
        if (!failures.contains(operation))
            co_return;
        const int code = failures.value(operation);
        // kStateError throws the provider's StateError, kNoCode an AuthenticationException without
        // code, and any other value the exception for that code.
        if (code == kStateError)
            throw StateError(QStringLiteral("No user session in progress. Authenticate first"));
        if (code == kNoCode)
            throw AuthenticationException(QStringLiteral("An unexpected exception occurred"));
        throw AuthenticationException::fromCode(code);
    }
};

// Runs a task to its end in a nested event loop and passes its exception on.
template<typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    // std::optional<void> cannot exist, so a void task keeps an unused optional<bool>.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    // Captures everything by reference; it stores a result or the exception, then marks done and
    // quits the loop.
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    // running keeps the started task alive until the function returns.
    auto running = runner();
    // If the task finished without suspending, quit() already ran before any loop existed;
    // skipping exec keeps the call from waiting forever.
    if (!done)
        loop.exec();
    // The exception is rethrown in the caller's frame, outside the event loop.
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Lets queued work and finished coroutines run.
inline void settle()
{
    // Five rounds of processEvents; a chain of queued steps that needs more rounds than that is
    // not finished by one call.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace vantra::testing
