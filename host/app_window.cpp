/*
 * Loads the app library, resolves its entry point and opens a Qt Quick view. startApp, which needs
 * a successful createAndShow first, hands that view to the entry point through the context.
 */
#include "app_window.h"

#include "main.h"

#include <cstdio>

namespace {
void reportFailure(const QString &text)
{
    std::fprintf(stderr, "Vantra: %s\n", text.toLocal8Bit().constData());
}
} // namespace

AppWindow::AppWindow(BundleDescription bundle)
    : m_bundle(std::move(bundle))
{
}

AppWindow::~AppWindow()
{
    // The view (and its engine) goes before the library that provided its types.
    m_view.reset();
}

bool AppWindow::createAndShow(const QString &title, QPoint origin, QSize logicalSize)
{
    // Drops any earlier view before reloading, so a repeated call starts from scratch.
    m_view.reset();
    m_library.setFileName(m_bundle.appLibrary);
    if (!m_library.load()) {
        reportFailure(QStringLiteral("cannot load the app library: %1").arg(m_library.errorString()));
        return false;
    }
    // An empty entryPoint resolves the default symbol; otherwise the configured name, as Latin-1,
    // is looked up.
    const char *entryName = m_bundle.entryPoint.isEmpty() ? "vantra_app_main" : nullptr;
    m_entry = reinterpret_cast<EntryPoint>(
        m_library.resolve(entryName ? entryName : m_bundle.entryPoint.toLatin1().constData()));
    if (!m_entry) {
        reportFailure(QStringLiteral("the app library has no entry point: %1").arg(m_library.errorString()));
        return false;
    }
    m_view = std::make_unique<QQuickView>();
    m_view->setTitle(title);
    // Logical pixels: Qt scales them by the screen's device pixel ratio.
    m_view->setGeometry(QRect(origin, logicalSize));
    m_view->setColor(Qt::white);
    m_view->show();
    // A null native handle means the platform window was not created; the view is dropped so
    // view() returns null.
    if (!m_view->handle()) {
        reportFailure(QStringLiteral("cannot create the window"));
        m_view.reset();
        return false;
    }
    return true;
}

bool AppWindow::startApp(VantraHostContext &context)
{
    context.view = m_view.get();
    if (!m_entry || !m_entry(&context)) {
        reportFailure(QStringLiteral("the application could not be started"));
        return false;
    }
    return true;
}
