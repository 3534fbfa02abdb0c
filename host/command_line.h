#pragma once

#include <QString>
#include <QStringList>

// The host's own options. Words that are not options go on to the app as before.
struct HostCommandLine {
    // Set when the process is to end at once (after --version, --help or a wrong option).
    bool exit = false;
    int exitCode = 0;
    QString output; // for stdout
    QString error; // for stderr

    static HostCommandLine parse(const QStringList &arguments);
    static QString versionText();
};
