/*
 * Carries dialog requests from C++ to the installed user interface and turns the answers back into
 * values. A DialogRequest holds the spec and the page, and keeps only the first answer given
 * through finish(). show() hands each request to the installed UiPort and waits until finish has
 * been called, unless it already was. The typed helpers fill a spec and convert the raw answer.
 * With no port installed, every dialog returns at once with an invalid QVariant.
 */
#include "dialog.h"

#include "common/logger.h"

#include <qcoro/qcorosignal.h>

namespace vantra {

namespace {
UiPort *g_port = nullptr;

// An invalid or null answer means the dialog closed without a choice and gives nullopt. Anything
// else uses QVariant's bool conversion: true stays true, and a string such as "false" becomes
// false.
std::optional<bool> toAnswer(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toBool();
}
} // namespace

DialogRequest::DialogRequest(Spec spec, QObject *page, QObject *parent)
    : QObject(parent)
    , m_spec(std::move(spec))
    , m_page(page)
{
}

QStringList DialogRequest::keys() const
{
    // keys() and values() walk the pairs in the same order, so index i in both lists belongs to
    // the same entry.
    QStringList result;
    for (const auto &pair : m_spec.keyValues)
        result << pair.first;
    return result;
}

QStringList DialogRequest::values() const
{
    QStringList result;
    for (const auto &pair : m_spec.keyValues)
        result << pair.second;
    return result;
}

void DialogRequest::finish(const QVariant &result)
{
    // Only the first answer counts. Later calls, such as a second button press, change nothing and
    // emit nothing.
    if (m_finished)
        return;
    m_finished = true;
    m_result = result;
    emit finished(result);
}

UiPort *UiPort::current()
{
    return g_port;
}

void UiPort::install(UiPort *port)
{
    g_port = port;
}

QCoro::Task<QVariant> QelSimpleDialogs::show(DialogRequest::Spec spec, QObject *page)
{
    UiPort *port = UiPort::current();
    if (!port) {
        logger().w(QStringLiteral("No user interface to show a dialog"));
        // The typed helpers read this invalid answer as no choice (nullopt), and the action dialog
        // reads it as not chosen.
        co_return QVariant();
    }
    // The request lives only as long as this call and is deleted when show() returns.
    auto request = std::make_unique<DialogRequest>(std::move(spec), page);
    port->presentDialog(request.get());
    // A port that answers inside presentDialog has already emitted finished. Waiting for the
    // signal then would never resume, so the wait is skipped.
    if (!request->isFinished())
        co_await qCoro(request.get(), &DialogRequest::finished);
    co_return request->result();
}

QCoro::Task<void> QelSimpleDialogs::showMessageDialog(QString message, QObject *page)
{
    DialogRequest::Spec spec;
    spec.kind = DialogRequest::Kind::Message;
    spec.message = std::move(message);
    // The answer is discarded; the task only ends once the message is closed.
    co_await show(std::move(spec), page);
}

QCoro::Task<std::optional<bool>> QelSimpleDialogs::showBasicQuestionDialog(
    QString title, QString message, QObject *page)
{
    DialogRequest::Spec spec;
    spec.kind = DialogRequest::Kind::Question;
    spec.title = std::move(title);
    spec.message = std::move(message);
    co_return toAnswer(co_await show(std::move(spec), page));
}

QCoro::Task<std::optional<bool>> QelSimpleDialogs::showListDialog(
    QString title, QString message, QStringList items, QObject *page)
{
    DialogRequest::Spec spec;
    spec.kind = DialogRequest::Kind::List;
    spec.title = std::move(title);
    spec.message = std::move(message);
    spec.items = std::move(items);
    co_return toAnswer(co_await show(std::move(spec), page));
}

QCoro::Task<std::optional<bool>> QelSimpleDialogs::showKeyValueDialog(QString title,
    QList<QPair<QString, QString>> keyValues, QObject *page, QUrl extra, QVariantMap extraProperties)
{
    DialogRequest::Spec spec;
    spec.kind = DialogRequest::Kind::KeyValue;
    spec.title = std::move(title);
    spec.keyValues = std::move(keyValues);
    spec.contentUrl = std::move(extra);
    spec.contentProperties = std::move(extraProperties);
    co_return toAnswer(co_await show(std::move(spec), page));
}

QCoro::Task<bool> QelSimpleDialogs::showKeyValueDialogWithAction(QString title,
    QList<QPair<QString, QString>> keyValues, QString actionLabel, QObject *page, QUrl extra,
    QVariantMap extraProperties)
{
    DialogRequest::Spec spec;
    spec.kind = DialogRequest::Kind::KeyValue;
    spec.title = std::move(title);
    spec.keyValues = std::move(keyValues);
    spec.actionLabel = std::move(actionLabel);
    spec.contentUrl = std::move(extra);
    spec.contentProperties = std::move(extraProperties);
    const QVariant answer = co_await show(std::move(spec), page);
    // Only an answer equal to actionAnswer counts. A bool, an empty string or an invalid answer
    // all give false.
    const bool chosen = answer.toString() == DialogRequest::actionAnswer;
    co_return chosen;
}

QCoro::Task<QVariant> QelSimpleDialogs::showDialogWithSnackbar(
    QObject *page, QUrl content, QVariantMap properties)
{
    DialogRequest::Spec spec;
    spec.kind = DialogRequest::Kind::WithSnackbar;
    spec.contentUrl = std::move(content);
    spec.contentProperties = std::move(properties);
    // The raw answer is passed through without conversion.
    co_return co_await show(std::move(spec), page);
}

} // namespace vantra
