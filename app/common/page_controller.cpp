/*
 * Holds the page and shown state that the view sets, notifying only on a real change, and sends
 * notices to the stored page.
 */
#include "page_controller.h"

#include "common/snackbar.h"

namespace vantra {

PageController::PageController(QObject *parent)
    : QObject(parent)
{
}

void PageController::setPage(QObject *page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChanged();
}

void PageController::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

void PageController::showSnackbar(const QString &text) const
{
    showTextSnackbar(text, m_page);
}

} // namespace vantra
