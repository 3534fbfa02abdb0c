/*
 * Derives the asset folder and the app library path from the executable's folder, and keeps the
 * arguments after the program name.
 */
#include "bundle.h"

#include <QCoreApplication>
#include <QDir>

BundleDescription BundleDescription::fromFolder(const QString &dataFolder, const QStringList &arguments)
{
    const QDir exeDir(QCoreApplication::applicationDirPath());
    BundleDescription bundle;
    bundle.assetFolder = exeDir.absoluteFilePath(dataFolder + QStringLiteral("/assets"));
#ifdef Q_OS_WIN
    // No file suffix: QLibrary adds the platform's own when loading.
    bundle.appLibrary = exeDir.absoluteFilePath(QStringLiteral("app"));
#else
    bundle.appLibrary = exeDir.absoluteFilePath(QStringLiteral("../lib/libapp"));
#endif
    // The program name is not an entry point argument.
    bundle.entrypointArguments = arguments.mid(1);
    return bundle;
}
