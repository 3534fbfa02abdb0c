/*
 * Backs the system settings dialog. It loads the proxy address and the service base URL from the
 * system service into two editable texts. On OK it applies the proxy and then the instance URL,
 * reports each failure as a snackbar, and then asks the view to close. Built-in instances map
 * labels to URLs both ways, so the instance field shows a label for a known URL and accepts either
 * a label or a typed address. load() must finish setting the service before ok() does anything,
 * and m_busy blocks a second OK while one is still running.
 */
#include "system_settings_controller.h"

#include "common/detach.h"
#include "common/dialog.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/snackbar.h"
#include "platform/platform_plugins.h"
#include "src/system/system_service.h"

#include <QCoreApplication>
#include <QUrl>

#ifndef VANTRA_DEFAULT_INSTANCE_URL
// Each URL here is a fallback used only when the build defines none of its own; the test, dev and
// web client URLs below follow the same pattern.
#define VANTRA_DEFAULT_INSTANCE_URL "https://situation.vantra.example"
#endif
#ifndef VANTRA_TEST_INSTANCE_URL
#define VANTRA_TEST_INSTANCE_URL "https://situation-test.vantra.example"
#endif
#ifndef VANTRA_DEV_INSTANCE_URL
#define VANTRA_DEV_INSTANCE_URL "https://situation-dev.vantra.example"
#endif
#ifndef VANTRA_WEB_CLIENT_URL
#define VANTRA_WEB_CLIENT_URL "https://app.vantra.example"
#endif

namespace vantra {

QList<SystemSettingsController::Instance> SystemSettingsController::builtInInstances()
{
    // This order fixes instanceLabels() and therefore the indices instanceIndex() reports; a fresh
    // list is built on every call.
    return {
        { QStringLiteral("Vantra"), QStringLiteral(VANTRA_DEFAULT_INSTANCE_URL) },
        { QStringLiteral("Vantra Test"), QStringLiteral(VANTRA_TEST_INSTANCE_URL) },
        { QStringLiteral("Vantra Dev"), QStringLiteral(VANTRA_DEV_INSTANCE_URL) },
    };
}

QString SystemSettingsController::webClientUrl()
{
    return QStringLiteral(VANTRA_WEB_CLIENT_URL);
}

QString SystemSettingsController::labelForUrl(const QString &url)
{
    // The match is exact after trimming, so a built-in URL with a trailing slash or different
    // casing is shown as free text.
    const QString trimmed = url.trimmed();
    for (const auto &instance : builtInInstances()) {
        if (instance.url == trimmed)
            return instance.label;
    }
    // Free text comes back untrimmed, unlike urlForText, which trims.
    return url;
}

QString SystemSettingsController::urlForText(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (const auto &instance : builtInInstances()) {
        if (instance.label == trimmed)
            return instance.url;
    }
    // A text that matches no label is taken as a URL itself, so a typed address passes through
    // trimmed.
    return trimmed;
}

QString SystemSettingsController::proxyResetText(const QString &proxy)
{
    return QCoreApplication::translate(
        "SystemSettingsDialog", "Proxy settings reset. Could not establish a connection. Proxy: '%1'")
        .arg(proxy);
}

QString SystemSettingsController::connectionFailedText(const QString &url)
{
    return QCoreApplication::translate("SystemSettingsDialog",
        "Connection to Vantra server with URL '%1' failed. Please check the server URL and try again.")
        .arg(url);
}

QString SystemSettingsController::proxyAuthenticationText()
{
    return QCoreApplication::translate(
        "SystemSettingsDialog", "Proxy authentication is only supported by the web client. ");
}

QString SystemSettingsController::openWebClientText()
{
    return QCoreApplication::translate("SystemSettingsDialog", "Click here to open the web client!");
}

SystemSettingsController::SystemSettingsController(QObject *parent)
    : PageController(parent)
{
}

void SystemSettingsController::setProxyText(const QString &text)
{
    // An unchanged text emits nothing, which keeps two-way bindings from looping.
    if (text == m_proxyText)
        return;
    m_proxyText = text;
    emit changed();
}

void SystemSettingsController::setInstanceText(const QString &text)
{
    if (text == m_instanceText)
        return;
    m_instanceText = text;
    emit changed();
}

QStringList SystemSettingsController::instanceLabels() const
{
    QStringList labels;
    for (const auto &instance : builtInInstances())
        labels << instance.label;
    return labels;
}

int SystemSettingsController::instanceIndex() const
{
    // The text is trimmed before the lookup, so a label with blanks around it still selects its
    // entry; any other text gives -1.
    return int(instanceLabels().indexOf(m_instanceText.trimmed()));
}

void SystemSettingsController::load()
{
    detach(loadTask(), QStringLiteral("Loading the system settings"));
}

QCoro::Task<void> SystemSettingsController::loadTask()
{
    const Presence here = presence();
    // A service handed in earlier is used without waiting.
    SystemService *service = m_service ? m_service : co_await SystemService::getInstance();
    // This check comes after the await because the controller may be gone by the time the service
    // is ready, and then no member may be touched.
    if (!here.alive())
        co_return;
    m_service = service;
    m_proxyText = service->proxyAddress();
    m_instanceText = labelForUrl(service->apiBaseUrl());
    // loaded is raised only on this path, so the view can wait for it before enabling input.
    m_loaded = true;
    emit changed();
}

void SystemSettingsController::ok()
{
    detach(okTask(), QStringLiteral("Applying the system settings"));
}

QCoro::Task<void> SystemSettingsController::okTask()
{
    // Nothing happens without a service (load not finished yet) or while a previous OK is still
    // running.
    if (m_busy || !m_service)
        co_return;
    const Presence here = presence();
    SystemService *service = m_service;
    // busy is raised and announced before the first await, so the view can block further input
    // during both checks.
    m_busy = true;
    emit changed();

    const QString proxy = m_proxyText.trimmed();
    bool proxyTaken = false;
    bool proxyAuthentication = false;
    try {
        // A false result without an exception means the proxy was not taken; the trimmed text that
        // was sent is quoted in the reset notice.
        proxyTaken = co_await service->setProxyAddress(proxy);
    } catch (const std::exception &error) {
        // The proxy demands authentication; the previous proxy stays.
        logger().w(QStringLiteral("Proxy check raised an error"), QString::fromUtf8(error.what()));
        proxyAuthentication = true;
    }
    if (!here.shown())
        co_return;
    if (proxyAuthentication)
        showProxyAuthenticationNotice();
    else if (!proxyTaken)
        showSnackbar(proxyResetText(proxy));

    // A chosen built-in label becomes its URL; a typed address is used trimmed.
    const QString url = urlForText(m_instanceText);
    bool instanceTaken = false;
    try {
        instanceTaken = co_await service->setApiBaseUrl(url);
    } catch (...) {
        // The instance answered with information this client cannot read.
        logger().e(QStringLiteral("Failed to set API base url to ") + url,
            describeException(std::current_exception()), currentStackTrace());
    }
    // After the second await the controller only has to exist; the failure notice and the close
    // request are then given only while the dialog is shown.
    if (!here.alive())
        co_return;
    if (!instanceTaken && m_shown)
        showSnackbar(connectionFailedText(url));

    // busy is cleared and announced whether or not the URL was accepted.
    m_busy = false;
    emit changed();
    // The close request carries the proxy text as entered, untrimmed, while cancel sends an
    // invalid QVariant.
    if (m_shown)
        emit closeRequested(m_proxyText);
}

void SystemSettingsController::cancel()
{
    emit closeRequested(QVariant());
}

void SystemSettingsController::showProxyAuthenticationNotice()
{
    // Without a UI port the notice is dropped silently.
    UiPort *port = UiPort::current();
    if (!port)
        return;
    SnackbarSpec spec;
    spec.text = proxyAuthenticationText();
    spec.actionLabel = openWebClientText();
    // The action captures nothing and reads the static web client URL, so it does not depend on
    // the controller still existing. A missing launcher, a URL the launcher cannot open, or a
    // failed launch is only logged.
    spec.action = [] {
        const QUrl url(webClientUrl());
        auto *launcher = platform::PlatformPlugins::instance().urlLauncher();
        if (!launcher || !launcher->canLaunch(url) || !launcher->launch(url))
            logger().w(QStringLiteral("Could not launch ") + url.toString());
    };
    // 8000 ms, that is eight seconds.
    spec.durationMs = 8000;
    // Replaces whatever notice is shown.
    port->presentSnackbar(spec, m_page);
}

} // namespace vantra
