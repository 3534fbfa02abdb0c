// The areas document: parse, build the records and merge them into a
// previously loaded map, as a refresh cycle does.
#include "src/requests/simple_requests.h"
#include "src/situation/situation_data_parser.h"

#include <QByteArray>
#include <QCoreApplication>

using namespace vantra;

namespace {
// The map every run merges into: A carries a display and search name, a status value and a
// neighbour, B a non-ASCII display name and a red threshold, C a numeric status value and an
// evaluation time.
const QByteArray kBaseline = R"({"home":"A","areas":[
{"canonicalName":"A","location":{"displayName":"Alpha","searchName":"A"},"statusValue":0.5,"neighbors":["B"]},
{"canonicalName":"B","location":{"displayName":"B\u00e4r"},"statusThresholdRed":0.3},
{"canonicalName":"C","statusValue":1,"evaluationTimestamp":"2027-01-15T08:00:00Z"}]})";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Parsed once per process and left unchanged; each run builds its own AreaMap from it, so one
    // run's merges never reach the next.
    static const ParsedAreas baseline = AreasParser::parse(kBaseline);
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const ParsedAreas parsed = AreasParser::parse(json);
        AreaMap shown = baseline.toAreaMap(0);
        for (const AreaEntry &entry : parsed.entries()) {
            const QString key = ParsedAreas::keyOf(entry);
            const QString name
                = QString::fromUtf8(entry.canonicalName.data(), qsizetype(entry.canonicalName.size()));
            // A known key is merged only when its canonical name matches; a key hit with another
            // name is skipped, and only unknown keys are inserted as new areas.
            if (Area *area = shown.value(key); area && area->canonicalName() == name)
                area->updateFrom(entry, 1);
            else if (!area)
                shown.insert(key, Area::fromEntry(entry, 1));
        }
        for (qsizetype i = 0; i < shown.size(); ++i) {
            (void)shown.at(i)->getStatusLabel(true);
            (void)shown.at(i)->getEvaluationTimeDiff();
        }
        AreaMap fresh = parsed.toAreaMap(2);
        (void)fresh.size();
    } catch (const FormatError &) {
        // Not JSON: the request keeps its empty result.
    }
    return 0;
}
