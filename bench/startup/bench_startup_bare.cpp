// The yardstick for Vantra's start-up: the login form alone in a bare Qt Quick Controls
// Material window, set up like the host's (same window size, fonts and style), with none of
// the app behind it. Prints "First frame after N ms" (from the start of main) when the
// first frame is on screen, then exits 0.
#include <QDateTime>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <cstdio>

int main(int argc, char *argv[])
{
    const qint64 processStartMs = QDateTime::currentMSecsSinceEpoch();
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QGuiApplication application(argc, argv);

    for (const char *font : { ":/assets/fonts/Roboto-Regular.ttf", ":/assets/fonts/Roboto-Medium.ttf",
             ":/assets/fonts/Roboto-Bold.ttf", ":/assets/fonts/MaterialIcons-Regular.ttf" })
        QFontDatabase::addApplicationFont(QString::fromLatin1(font));
    QGuiApplication::setFont(QFont(QStringLiteral("Roboto")));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QQuickView view;
    view.setTitle(QStringLiteral("Bare login window"));
    view.setGeometry(QRect(QPoint(10, 10), QSize(1280, 720)));
    view.setColor(Qt::white);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QObject::connect(view.engine(), &QQmlEngine::quit, &application, &QCoreApplication::quit);
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &application,
        [processStartMs] {
            const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - processStartMs;
            std::printf("First frame after %lld ms\n", static_cast<long long>(elapsed));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        },
        Qt::SingleShotConnection);
    view.setSource(QUrl(QStringLiteral("qrc:/BareStartup/BareLoginPage.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const auto &error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    view.show();
    return QGuiApplication::exec();
}
