#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// One window per user: a second start asks the running one to show itself and ends. The socket
// lives in the user's own runtime folder (Linux) or carries the user's name (Windows).
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QString name = defaultName());

    static QString defaultName();

    // Whether another instance took the request to show itself.
    bool handOver();
    // Becomes the instance the next starts hand over to; false when that fails (the start goes on).
    bool listen();

signals:
    void showRequested();

private:
    QString m_name;
    QLocalServer m_server;
};
