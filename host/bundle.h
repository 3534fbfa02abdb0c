#pragma once

#include <QString>
#include <QStringList>

// What the host tells the app about where it lives and how it was started.
struct BundleDescription {
    QString assetFolder;
    QString appLibrary;
    QString entryPoint; // empty: the library's default entry point
    QStringList entrypointArguments;

    // "data" beside the executable holds the assets on an installed system;
    // the app library sits in ../lib relative to the executable.
    static BundleDescription fromFolder(const QString &dataFolder, const QStringList &arguments);
};
