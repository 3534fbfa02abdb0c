#pragma once

#include <QString>

// The text the writer helper stores as "state" in step n: the step number,
// a colon and filler derived from it, so a reader can tell a whole value
// from a mixed-up one.
inline QString writerStateFor(qint64 n)
{
    QString filler;
    for (int i = 0; i < 200; ++i)
        filler += QString::number((n * 7919 + i) % 100003) + QLatin1Char(',');
    return QString::number(n) + QLatin1Char(':') + filler;
}
