// The dev stack's own clock: starts at a given instant, runs at a chosen speed (0 = stands still)
// and can be set or advanced through the admin endpoint. Everything time-dependent in the dev stack
// (situation drift, token expiry, signal lifetimes) reads this clock.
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
    QElapsedTimer m_real;
    double m_speed = 1.0;
};

} // namespace devstack
