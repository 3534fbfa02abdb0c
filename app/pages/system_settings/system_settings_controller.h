#pragma once

#include "app_export.h"
#include "common/page_controller.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QVariant>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

class SystemService;

// The system settings dialog: proxy and service instance of this computer.
// The view binds the texts, reports whether it is shown and closes on
// closeRequested; notices go through the snackbar operations.
class APP_EXPORT SystemSettingsController : public PageController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString proxyText READ proxyText WRITE setProxyText NOTIFY changed)
    Q_PROPERTY(QString instanceText READ instanceText WRITE setInstanceText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QStringList instanceLabels READ instanceLabels CONSTANT)
    Q_PROPERTY(int instanceIndex READ instanceIndex NOTIFY changed)

public:
    struct Instance {
        QString label;
        QString url;
    };
    // "Vantra", "Vantra Test", "Vantra Dev" with their deployment URLs.
    static QList<Instance> builtInInstances();
    static QString webClientUrl();
    // The built-in label whose URL equals url without surrounding blanks, or url itself.
    static QString labelForUrl(const QString &url);
    // The URL of a built-in label (text without surrounding blanks), or the text trimmed.
    static QString urlForText(const QString &text);

    explicit SystemSettingsController(QObject *parent = nullptr);

    QString proxyText() const { return m_proxyText; }
    void setProxyText(const QString &text);
    QString instanceText() const { return m_instanceText; }
    void setInstanceText(const QString &text);
    bool busy() const { return m_busy; }
    bool loaded() const { return m_loaded; }
    QStringList instanceLabels() const;
    // Index of instanceText among the built-in labels, -1 for free text.
    int instanceIndex() const;

    // Tests hand in the service; otherwise the process-wide instance is used.
    void setSystemService(SystemService *service) { m_service = service; }

    // Fills the texts as soon as the system service is available.
    Q_INVOKABLE void load();
    QCoro::Task<void> loadTask();
    Q_INVOKABLE void ok();
    QCoro::Task<void> okTask();
    Q_INVOKABLE void cancel();

    static QString proxyResetText(const QString &proxy);
    static QString connectionFailedText(const QString &url);
    static QString proxyAuthenticationText();
    static QString openWebClientText();

signals:
    void changed();
    // Close the dialog; result: the proxy text, or invalid for Cancel.

private:
    void showProxyAuthenticationNotice();

    QString m_proxyText;
    QString m_instanceText;
    bool m_busy = false;
    bool m_loaded = false;
    SystemService *m_service = nullptr;
};

} // namespace vantra
