// The dev stack's own clock: starts at a given instant, runs at a chosen speed (0 = stands still)
// and can be set or advanced through the admin endpoint. The situation (drift, signal lifetimes)
// reads it. Sign-in sessions read sessionNow(): it takes every jump but never runs faster than
// real time, because the program renews its tokens by its own clock; on a fast clock its tokens
// would expire before it could renew them.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>

namespace devstack {

class DevClock : public QObject {
    Q_OBJECT
public:
    explicit DevClock(const QDateTime &start, double speed, QObject *parent = nullptr);

    QDateTime now() const;
    qint64 nowMs() const;
    QDateTime sessionNow() const;
    qint64 sessionNowMs() const;
    double speed() const { return m_speed; }

    void setSpeed(double speed);
    void setNow(const QDateTime &instant);
    void advance(qint64 ms);

signals:
    // Emitted after a jump or a change of speed (not while the clock simply runs).
    void changed();

private:
    void reanchor(qint64 simMs);

    qint64 m_anchorSimMs = 0;
    qint64 m_anchorSessionMs = 0;
    QElapsedTimer m_real;
    double m_speed = 1.0;
};

} // namespace devstack
