#pragma once

#include "app_export.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

// One dialog on screen; the view calls finish() with the answer when it closes
// (an invalid QVariant when it was dismissed without one).
class APP_EXPORT DialogRequest : public QObject {
    Q_OBJECT
    // The dialog host reads the kinds (DialogRequest.KeyValue ...); only C++ creates requests.
    QML_ELEMENT
    QML_UNCREATABLE("Dialogs are requested through QelSimpleDialogs")
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QStringList items READ items CONSTANT)
    Q_PROPERTY(QStringList keys READ keys CONSTANT)
    Q_PROPERTY(QStringList values READ values CONSTANT)
    Q_PROPERTY(QUrl contentUrl READ contentUrl CONSTANT)
    Q_PROPERTY(QVariantMap contentProperties READ contentProperties CONSTANT)
    Q_PROPERTY(QObject *page READ page CONSTANT)
    // An extra button of a key/value dialog; empty for none. It answers actionAnswer.
    Q_PROPERTY(QString actionLabel READ actionLabel CONSTANT)

public:
    enum class Kind { Message, Question, List, KeyValue, YesNo, WithSnackbar };
    Q_ENUM(Kind)

    struct Spec {
        Kind kind = Kind::Message;
        QString title;
        QString message;
        QStringList items;
        QList<QPair<QString, QString>> keyValues;
        QUrl contentUrl;
        QVariantMap contentProperties;
        QString actionLabel;
    };
    static inline const QString actionAnswer = QStringLiteral("action");

    DialogRequest(Spec spec, QObject *page, QObject *parent = nullptr);

    Kind kind() const { return m_spec.kind; }
    QString title() const { return m_spec.title; }
    QString message() const { return m_spec.message; }
    QStringList items() const { return m_spec.items; }
    QStringList keys() const;
    QStringList values() const;
    QUrl contentUrl() const { return m_spec.contentUrl; }
    QVariantMap contentProperties() const { return m_spec.contentProperties; }
    QObject *page() const { return m_page; }
    QString actionLabel() const { return m_spec.actionLabel; }
    const Spec &spec() const { return m_spec; }

    bool isFinished() const { return m_finished; }
    QVariant result() const { return m_result; }

    Q_INVOKABLE void finish(const QVariant &result);

signals:
    void finished(const QVariant &result);

private:
    Spec m_spec;
    QPointer<QObject> m_page;
    bool m_finished = false;
    QVariant m_result;
};

struct SnackbarSpec {
    QString text;
    QString actionLabel; // empty: no action button
    std::function<void()> action;
    int durationMs = 4000;
    bool showCloseIcon = false;
};

// What the logic needs from the user interface. The QML bridge implements it
// in the running program; tests install a fake and read what was shown.
class APP_EXPORT UiPort {
public:
    virtual ~UiPort() = default;
    // Shows the dialog; the request finishes when the user answers.
    virtual void presentDialog(DialogRequest *request) = 0;
    // page: the page (or dialog content) whose nearest messenger shows it; nullptr → root.
    // Returns false when there is no messenger to show it.
    virtual bool presentSnackbar(const SnackbarSpec &spec, QObject *page) = 0;
    virtual bool hasRootMessenger() const = 0;

    static UiPort *current();
    static void install(UiPort *port);
};

// The application's standard dialogs. Answers: true/false, or nullopt when dismissed.
class APP_EXPORT QelSimpleDialogs {
public:
    static QCoro::Task<void> showMessageDialog(QString message, QObject *page);
    static QCoro::Task<std::optional<bool>> showBasicQuestionDialog(
        QString title, QString message, QObject *page);
    static QCoro::Task<std::optional<bool>> showListDialog(
        QString title, QString message, QStringList items, QObject *page);
    // extra: a QML component shown below the rows, created with extraProperties.
    static QCoro::Task<std::optional<bool>> showKeyValueDialog(QString title,
        QList<QPair<QString, QString>> keyValues, QObject *page, QUrl extra = {},
        QVariantMap extraProperties = {});
    // The same with an extra button; true when the user chose it.
    static QCoro::Task<bool> showKeyValueDialogWithAction(QString title,
        QList<QPair<QString, QString>> keyValues, QString actionLabel, QObject *page, QUrl extra = {},
        QVariantMap extraProperties = {});
    // A full-window transparent layer with its own snackbar area around the given content;
    // a tap outside the content closes it without a result (invalid QVariant).
    static QCoro::Task<QVariant> showDialogWithSnackbar(
        QObject *page, QUrl content, QVariantMap properties = {});

    static QCoro::Task<QVariant> show(DialogRequest::Spec spec, QObject *page);
};

} // namespace vantra
