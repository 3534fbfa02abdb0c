#pragma once

#include "app_export.h"
#include "common/widgets/map/map_geometry.h"
#include "pages/situation/signal_presentation.h"
#include "src/situation/situation_data.h"
#include "src/situation/situation_trend.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QPainter;
class QIODevice;
class QRectF;

namespace vantra {

class MapView;
class SituationService;

// Everything a briefing prints, as plain values taken on the GUI thread: the texts are already in
// the user's language and formats, so that the page can be painted on any thread while the
// service goes on refreshing.
struct APP_EXPORT BriefingSnapshot {
    struct Factor {
        int depth = 0; // 0: a top-level factor of the area
        QString name;
        QString status; // status word
        QString index; // two decimals, or "–"
        QColor color;
    };
    struct SignalTable {
        QString factor; // display name of the leaf factor
        QString title; // the signal's card title
        QList<SignalPresentation::Row> rows;
    };
    struct MapArea {
        MapShapePtr shape;
        QColor fill;
        QColor border;
        double borderWidth = 0;
        QString label; // on the part with the most room only; empty on the others
        bool main = false;
    };

    QString areaCN;
    QString areaName;
    QString areaType; // empty when the kind is unknown
    QString dataTime; // "Data from …"
    QString exportTime; // "Exported …"
    QString user;
    QString statusWord;
    QColor statusColor;
    QString indexLine;
    QString thresholdLine;
    SituationThreshold threshold;
    std::optional<double> index;
    QList<TrendPoint> trend;
    std::optional<qint64> trendEndMs; // the time of the last answer: the last value holds until then
    QString trendEmpty;
    QString trendHeading;
    QString mapHeading;
    QList<MapPolygon> mapBackground;
    QList<MapArea> mapAreas;
    QStringList attribution;
    QString factorsHeading;
    QStringList factorColumns; // factor, status, index
    QList<Factor> factors;
    QString noFactors;
    QString signalsHeading;
    QList<SignalTable> signalTables;
    QString versionLine;
    QString pageLine; // "Page %1 of %2"
};

class APP_EXPORT Briefing {
public:
    // The snapshot of `area` as the service holds it now (GUI thread). map builds the map
    // excerpt's polygons (the map view's rules, light style); nowMs is the time of the export.
    static BriefingSnapshot snapshot(const SituationService &service, const Area &area, const MapView &map,
        double mapZoom, const QString &user, const QString &versionLine, qint64 nowMs);

    // The PDF of a snapshot (A4 portrait) written to `device`; the number of pages.
    static int write(const BriefingSnapshot &snapshot, QIODevice *device);

    // "Vantra-<area>-<yyyy-MM-dd-HHmm>.pdf" with what a file name cannot hold replaced.
    static QString fileName(const QString &areaName, const QDateTime &time);

    // The kind of an area as a reader says it ("County" / "Kreis").
    static QString areaTypeName(AreaType type);

    // The session's trend chart with a frame and the scale of the index.
    static void paintTrend(QPainter &painter, const QRectF &rect, const BriefingSnapshot &snapshot);
};

// The outcome of writing a briefing file: the pages written, or why nothing was written.
struct BriefingFileResult {
    bool ok = false;
    int pages = 0;
    QString error; // localised reason when not ok
};

// Writes the PDF to a temporary file next to `path` and renames it into place, so that a failure
// leaves no file behind. Any thread.
APP_EXPORT BriefingFileResult writeBriefingFile(const BriefingSnapshot &snapshot, const QString &path);

} // namespace vantra
