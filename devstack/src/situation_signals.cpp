// Signals of the leaf factors. They are derived, not stored: measurements and states follow the
// leaf's current index; events come and go in fixed time slots chosen by a hash of the seed, the
// factor and the slot, so the same clock always shows the same events.
#include "json_writer.h"
#include "situation.h"

namespace devstack {
namespace {

// Event slots are 40 minutes long. The 8-hour look-back covers the longest event. An event starts
// up to 39 minutes into its slot and lasts up to 45 + 299 = 344 minutes, so one still running now
// began in a slot at most 384 minutes back.
constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kEventSlotMs = 40 * kMinute;
constexpr qint64 kEventLookBackMs = 8 * kHour;

// Scrambles a 64-bit value with an added constant, two xor-shift-multiply rounds and a final
// xor-shift. The same input gives the same output on every run, which keeps elevations and events
// reproducible.
quint64 mix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Maps a hash to [0, 1): the top 53 bits, divided by 2^53, fit a double's mantissa exactly.
double unit(quint64 h)
{
    return double(h >> 11) * (1.0 / 9007199254740992.0);
}

// Rounds to one decimal, e.g. 21.46 becomes 214.6, then 215, then 21.5.
double round1(double v)
{
    return std::round(v * 10.0) / 10.0;
}

struct Text {
    const char *de;
    const char *en;
};

struct Common {
    QString connector;
    QString signalId;
    const char *type;
    const char *subtype;
    QString id;
    QString title;
    qint64 created = 0;
    qint64 updated = 0;
    qint64 retired = 0;
};

// Writes the envelope fields into an object the caller has already opened; callers write
// displayData and then signalData after it.
void writeCommonStart(JsonWriter &w, const Common &c)
{
    w.key("signalConnectorId").value(c.connector);
    w.key("signalId").value(c.signalId);
    w.key("signalType").value(c.type);
    w.key("creationTime").timestampMs(c.created);
    w.key("lastUpdateTime").timestampMs(c.updated);
    w.key("retirementTime").timestampMs(c.retired);
}

// Opens signalData and leaves it open for the kind-specific fields, so the caller closes it and
// then the outer signal object with two endObject calls.
void writeSignalDataStart(JsonWriter &w, const Common &c)
{
    w.key("signalData").beginObject();
    w.key("subtype").value(c.subtype);
    w.key("id").value(c.id);
    w.key("displayTitle").value(c.title);
}

// One displayData entry as an object of key, type and value; this overload types the value as a
// string, the next one as a number.
void display(JsonWriter &w, Lang lang, Text key, const QString &value)
{
    w.beginObject().key("key").value(pick(lang, key.de, key.en)).key("type").value("string");
    w.key("value").value(value).endObject();
}

void display(JsonWriter &w, Lang lang, Text key, qint64 value)
{
    w.beginObject().key("key").value(pick(lang, key.de, key.en)).key("type").value("number");
    w.key("value").integer(value).endObject();
}

// Drops every colon and upper-cases the rest, e.g. "de:09" gives "DE09"; the result prefixes the
// ids of measurement and state signals.
QString areaKey(const QString &cn)
{
    QString key = cn;
    key.remove(QLatin1Char(':'));
    return key.toUpper();
}

} // namespace

// Writes the signals of the leaf factor at index as JSON objects into the array the caller has
// open. Measurements and states are computed from the node's value; any other non-group class is
// treated as events, drawn from hashes of the clock's slots.
void Situation::writeSignals(JsonWriter &w, const AreaState &area, int index, Lang lang, qint64 nowMs) const
{
    const FactorTemplate &t = factorTemplates()[size_t(index)];
    const Node &node = area.nodes[size_t(index)];
    // Groups have no signals of their own, and a node whose measurement id is missing emits
    // nothing.
    if (t.cls == FactorClass::Group || node.info == StatusInfo::MeasurementIdMissing)
        return;
    // A node without a value is shown at 0.2; without a previous value, last equals v so the trend
    // reads steady.
    const double v = std::isnan(node.value) ? 0.2 : node.value;
    const double last = std::isnan(node.lastValue) ? v : node.lastValue;
    const QString name = area.def.displayName(lang);
    const QString key = areaKey(area.def.cn);
    const QString factorCn = area.def.cn + QLatin1Char('.') + QLatin1String(t.key);
    // Seeds the station elevations and the event slots, so they differ per area and factor but
    // stay fixed for one seed.
    const quint64 factorHash = stableHash(factorCn, m_seed);
    // The sources have been connected since the dev stack's situation began.
    const qint64 connected = (m_createdMs / kHour) * kHour - 30 * 24 * kHour;

    if (t.cls == FactorClass::Measurement) {
        static const Text compass[] = { { "Nord", "North" }, { "Mitte", "Centre" }, { "Süd", "South" } };
        int count = 1;
        const char *code = "";
        const char *subtype = "";
        const char *connector = "";
        Text unitText { "", "" };
        // Picks the station count, id code, subtype, connector and unit per source; every other
        // source is reported as one 7-day incidence signal.
        switch (t.source) {
        case SignalSource::Heat:
            count = 3, code = "TEMP", subtype = "air_temperature",
            connector = "vantra.connector.weather-stations";
            unitText = { "°C", "°C" };
            break;
        case SignalSource::Rain:
            count = 2, code = "RAIN", subtype = "precipitation_24h",
            connector = "vantra.connector.weather-stations";
            unitText = { "mm", "mm" };
            break;
        case SignalSource::Gauges:
            count = 2, code = "GAUGE", subtype = "water_level", connector = "vantra.connector.gauges";
            unitText = { "cm", "cm" };
            break;
        default:
            count = 1, code = "INC", subtype = "incidence_7d", connector = "vantra.connector.health-reports";
            unitText = { "je 100.000 Einw.", "per 100,000 inhabitants" };
            break;
        }
        for (int k = 0; k < count; ++k) {
            double value = 0;
            switch (t.source) {
            case SignalSource::Heat:
                // Spread around the middle station: at v = 0.5 the three stations read 25.3, 26.0
                // and 26.7 °C.
                value = 14 + 24 * v + (k - 1) * 0.7;
                break;
            case SignalSource::Rain:
                // Grows with the square of v: at v = 0.5 the two stations read 17.5 and 18.3 mm.
                value = 70 * v * v + k * 0.8;
                break;
            case SignalSource::Gauges:
                // At v = 0.5 the two gauges read 360 and 375 cm, and the incidence below is 215.
                value = 120 + 480 * v + k * 15;
                break;
            default:
                value = 15 + 400 * v;
                break;
            }
            value = round1(value);
            Common c;
            c.connector = QString::fromLatin1(connector);
            // Station ids count from 1, e.g. the area key followed by "-TEMP-2" for the second
            // heat station; the signal id is the lower-cased id behind "sig-".
            c.id = key + QLatin1Char('-') + QLatin1String(code) + QLatin1Char('-') + QString::number(k + 1);
            c.signalId = QStringLiteral("sig-") + c.id.toLower();
            c.type = "measurement";
            c.subtype = subtype;
            // A single station takes the area name; with more, the compass name at the station
            // index is added, so two-station sources use only the first two names.
            c.title = count == 1
                ? name
                : name + QLatin1Char(' ') + QString::fromUtf8(pick(lang, compass[k].de, compass[k].en));
            c.created = connected;
            c.updated = node.evalMs;
            // A reading is retired two hours after the evaluation it comes from; created lies 30
            // days before the hour in which the situation was created.
            c.retired = node.evalMs + 2 * kHour;
            w.beginObject();
            writeCommonStart(w, c);
            w.key("displayData").beginArray();
            display(w, lang, { "Messstelle", "Station" }, c.title);
            // Elevation from 420 to 719 m, fixed per factor and station because it hashes
            // factorHash plus the station index.
            display(w, lang, { "Höhe über NN (m)", "Elevation (m)" },
                420 + qint64(mix(factorHash + quint64(k)) % 300));
            display(w, lang, { "Messintervall", "Interval" }, QStringLiteral("10 min"));
            // Compares the current with the previous value; equal values read steady.
            display(w, lang, { "Trend", "Trend" },
                tr2(lang,
                    v > last       ? "steigend"
                        : v < last ? "fallend"
                                   : "gleichbleibend",
                    v > last       ? "rising"
                        : v < last ? "falling"
                                   : "steady"));
            w.endArray();
            writeSignalDataStart(w, c);
            w.key("value").value(value);
            w.key("unit").value(pick(lang, unitText.de, unitText.en));
            w.endObject();
            w.endObject();
        }
        return;
    }

    if (t.cls == FactorClass::State) {
        const bool power = t.source == SignalSource::Power;
        const int count = power ? 1 : 2;
        static const Text compass[] = { { "Nord", "North" }, { "Süd", "South" } };
        for (int k = 0; k < count; ++k) {
            // The second hospital runs 0.1 higher, so near a threshold the two can differ: at v =
            // 0.35 the first is grade 0 (0.35 < 0.4) and the second grade 1 (0.45).
            const double level = v + (k == 1 ? 0.1 : 0.0);
            // Grades split at 0.4 and 0.7 and index the state strings and texts below.
            const int grade = level < 0.4 ? 0 : level < 0.7 ? 1 : 2;
            static const char *const powerStates[] = { "normal", "disturbed", "outage" };
            static const Text powerTexts[] = { { "Normalbetrieb", "Normal operation" },
                { "Störungen", "Disruptions" }, { "Teilausfall", "Partial outage" } };
            static const char *const bedStates[] = { "available", "limited", "exhausted" };
            static const Text bedTexts[] = { { "Betten verfügbar", "Beds available" },
                { "eingeschränkt", "limited" }, { "ausgeschöpft", "exhausted" } };
            Common c;
            c.connector = QString::fromLatin1(
                power ? "vantra.connector.grid-status" : "vantra.connector.hospital-capacity");
            // Two signals under one measurement id is the fault this status reports.
            const bool duplicate = node.info == StatusInfo::MeasurementIdNotUnique;
            // Under the not-unique status, every signal of the factor gets the id ending in -1;
            // they are told apart only by a -1 or -2 suffix on the signal id.
            c.id = key + (power ? QStringLiteral("-GRID-") : QStringLiteral("-ICU-"))
                + QString::number(duplicate ? 1 : k + 1);
            c.signalId = QStringLiteral("sig-") + c.id.toLower()
                + (duplicate ? QStringLiteral("-") + QString::number(k + 1) : QString());
            c.type = "state";
            c.subtype = power ? "power_supply" : "icu_capacity";
            c.title = power ? tr2(lang, "Netzgebiet ", "Grid area ") + name
                            : tr2(lang, "Klinikum ", "Hospital ") + name + QLatin1Char(' ')
                    + tr2(lang, compass[k].de, compass[k].en);
            c.created = connected;
            c.updated = node.evalMs;
            w.beginObject();
            writeCommonStart(w, c);
            w.key("displayData").beginArray();
            if (power) {
                // Grades 0, 1 and 2 give 0, 1000 and 4000 households.
                display(w, lang, { "Betroffene Haushalte", "Households affected" },
                    qint64(grade == 0 ? 0 : 1000 * grade * grade));
            } else {
                // 24 beds scaled by the free share, rounded and held at 0: level 0.45 gives 13.2,
                // so 13 beds; a level above 1 gives 0.
                display(w, lang, { "Freie Intensivbetten", "Free ICU beds" },
                    qint64(std::max(0.0, std::round(24 * (1 - level)))));
            }
            w.endArray();
            writeSignalDataStart(w, c);
            w.key("state").value(power ? powerStates[grade] : bedStates[grade]);
            const Text &text = power ? powerTexts[grade] : bedTexts[grade];
            w.key("displayState").value(pick(lang, text.de, text.en));
            w.endObject();
            w.endObject();
        }
        return;
    }

    // Events.
    static const Text stormTitles[] = {
        { "Sturmböen", "Gale-force gusts" },
        { "Schweres Gewitter", "Severe thunderstorm" },
        { "Starkregen", "Heavy rain" },
        { "Glatteis", "Black ice" },
    };
    static const Text trafficTitles[] = {
        { "Vollsperrung", "Road closure" },
        { "Stau", "Traffic jam" },
        { "Unfall", "Accident" },
        { "Baustelle", "Roadworks" },
    };
    static const Text impacts[] = { { "gering", "minor" }, { "mäßig", "moderate" }, { "erheblich", "severe" },
        { "extrem", "extreme" } };
    // Chance of an event per slot: 0.22 at the default v of 0.2, up to 0.62 at v = 1.
    const double probability = 0.12 + 0.5 * v;
    // Integer division puts each millisecond into one 40-minute slot; every slot from 8 hours back
    // up to the one holding nowMs is tried.
    const qint64 firstSlot = (nowMs - kEventLookBackMs) / kEventSlotMs;
    const qint64 lastSlot = nowMs / kEventSlotMs;
    for (qint64 slot = firstSlot; slot <= lastSlot; ++slot) {
        // Depends only on the factor hash and the slot, so repeated calls see the same event in a
        // slot whatever nowMs is.
        const quint64 h = mix(factorHash ^ mix(quint64(slot)));
        if (unit(h) >= probability)
            continue;
        // Whole minutes, as warning services publish them.
        const qint64 start
            = slot * kEventSlotMs + qint64((h >> 8) % quint64(kEventSlotMs / kMinute)) * kMinute;
        // The event starts 0 to 39 minutes into its slot and lasts 45 to 344 minutes, both in
        // whole minutes and taken from different bits of h.
        const qint64 end = start + 45 * kMinute + qint64((h >> 24) % quint64(5 * kHour / kMinute)) * kMinute;
        // Only events running at nowMs are written; the same slot's event reappears on every call
        // within its span.
        if (start > nowMs || end <= nowMs)
            continue;
        // Impact 1 to 4 and title variant 0 to 3 come from separate bit ranges of h.
        const int impact = 1 + int((h >> 48) % 4);
        const int variant = int((h >> 40) % 4);
        Common c;
        QStringList categories;
        switch (t.source) {
        case SignalSource::Storm:
            c.connector = QStringLiteral("vantra.connector.weather-warnings");
            c.subtype = "weather_warning";
            c.title = tr2(lang, stormTitles[variant].de, stormTitles[variant].en);
            categories = { QStringLiteral("Met") };
            break;
        case SignalSource::FloodWarnings:
            c.connector = QStringLiteral("vantra.connector.flood-warnings");
            c.subtype = "flood_warning";
            c.title = tr2(lang, "Hochwasser Meldestufe ", "Flood warning level ") + QString::number(impact);
            categories = { QStringLiteral("Env"), QStringLiteral("Met") };
            break;
        default:
            c.connector = QStringLiteral("vantra.connector.traffic");
            c.subtype = "traffic_incident";
            c.title = tr2(lang, trafficTitles[variant].de, trafficTitles[variant].en);
            categories = { QStringLiteral("Transport") };
            break;
        }
        c.type = "event";
        c.id = factorCn + QStringLiteral(".e") + QString::number(slot);
        // The low 40 bits of h in hex, so a slot keeps the same signal id across calls.
        c.signalId = QStringLiteral("evt-") + QString::number(h & 0xffffffffffULL, 16);
        // Published 20 minutes before the start and updated at the last whole 15-minute step since
        // the start: 40 minutes after the start, 40 / 15 = 2 steps give 30 minutes.
        c.created = start - 20 * kMinute;
        c.updated = start + ((nowMs - start) / (15 * kMinute)) * 15 * kMinute;
        c.retired = end;
        w.beginObject();
        writeCommonStart(w, c);
        w.key("displayData").beginArray();
        display(w, lang, { "Quelle", "Source" }, tr2(lang, "Warndienst (Demo)", "Warning service (demo)"));
        w.beginObject().key("key").value(pick(lang, "Stichwörter", "Keywords")).key("type").value("list");
        w.key("value").stringList({ c.title, name }).endObject();
        w.beginObject().key("key").value(pick(lang, "Bestätigt", "Confirmed")).key("type").value("boolean");
        // The lowest bit of h decides whether the event reads as confirmed.
        w.key("value").value(bool(h & 1)).endObject();
        w.endArray();
        writeSignalDataStart(w, c);
        w.key("categories").stringList(categories);
        w.key("impact").integer(impact);
        w.key("displayImpact").value(pick(lang, impacts[impact - 1].de, impacts[impact - 1].en));
        w.key("locations").stringList({ area.def.cn });
        w.key("displayLocation").value(name);
        w.key("startTime").timestampMs(start);
        w.key("endTime").timestampMs(end);
        w.endObject();
        w.endObject();
    }
}

} // namespace devstack
