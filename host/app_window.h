#pragma once

#include "bundle.h"

#include <QLibrary>
#include <QPoint>
#include <QQuickView>
#include <QSize>
#include <memory>

struct VantraHostContext;

// The one top-level window; the app library draws into its view.
class AppWindow {
public:
    explicit AppWindow(BundleDescription bundle);
    ~AppWindow();

    // Creates the view and loads the app library; false (with a line on stderr) on failure.
    bool createAndShow(const QString &title, QPoint origin, QSize logicalSize);
    // Hands the view and the plug-ins to the app's entry point.
    bool startApp(VantraHostContext &context);

    QQuickView *view() const { return m_view.get(); }

private:
    BundleDescription m_bundle;
    QLibrary m_library;
    using EntryPoint = bool (*)(VantraHostContext *);
    EntryPoint m_entry = nullptr;
    std::unique_ptr<QQuickView> m_view;
};
