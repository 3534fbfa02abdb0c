/*
 * Simulates a tree of factors for every area of a profile and serialises it as JSON. Each area
 * holds one Node per entry of kTemplates. Leaves start from seeded values, or from the profile's
 * fixed levels, and then drift by a random walk in step(). Groups are rebuilt from their present,
 * valid children in recompute(), and Node::update records each change of value and colour. The
 * constructor runs warm-up steps, catchUp() follows the clock, and setValue() overrides values.
 * Both change paths clear the per-language area-list cache that areasDocument() rebuilds lazily.
 * All areas share one m_rng, so every draw depends on area order and on how many steps have run.
 */
#include "situation.h"

#include "json_writer.h"

#include <algorithm>

namespace devstack {
namespace {

// Children come after their parents, so one backward pass recomputes every group.
const std::vector<FactorTemplate> kTemplates = {
    { "root", -1, FactorClass::Group, "Lageindex", "Situation index", "59505", 0.4, 0.7, SignalSource::None,
        0 },
    { "weather", 0, FactorClass::Group, "Wetter", "Weather", "0xe2bd", 0.4, 0.7, SignalSource::None, 0 },
    { "weather.heat", 1, FactorClass::Measurement, "Hitze", "Heat", "0xf076", 0.5, 0.8, SignalSource::Heat,
        0.10 },
    { "weather.rain", 1, FactorClass::Measurement, "Starkregen", "Heavy rain", "0xf1ad", 0.45, 0.75,
        SignalSource::Rain, -0.05 },
    { "weather.storm", 1, FactorClass::Event, "Unwetterwarnungen", "Severe weather warnings", "0xebdb", 0.35,
        0.65, SignalSource::Storm, 0.05 },
    { "water", 0, FactorClass::Group, "Hochwasser", "Flooding", "0xebe6", 0.4, 0.7, SignalSource::None, 0 },
    { "water.gauges", 5, FactorClass::Measurement, "Pegelstände", "Water levels", "0xe176", 0.5, 0.8,
        SignalSource::Gauges, -0.10 },
    { "water.warnings", 5, FactorClass::Event, "Hochwasserwarnungen", "Flood warnings", "0xe002", 0.3, 0.6,
        SignalSource::FloodWarnings, 0.0 },
    { "infrastructure", 0, FactorClass::Group, "Kritische Infrastruktur", "Critical infrastructure", "0xea3d",
        0.4, 0.7, SignalSource::None, 0 },
    { "infrastructure.power", 8, FactorClass::State, "Stromversorgung", "Power supply", "0xea0b", 0.4, 0.7,
        SignalSource::Power, -0.15 },
    { "infrastructure.traffic", 8, FactorClass::Event, "Verkehrslage", "Traffic", "0xe565", 0.45, 0.75,
        SignalSource::Traffic, 0.15 },
    { "infrastructure.hospitals", 8, FactorClass::State, "Krankenhauskapazität", "Hospital capacity",
        "0xe548", 0.5, 0.8, SignalSource::Hospitals, 0.0 },
    { "health", 0, FactorClass::Group, "Gesundheit", "Health", "0xe1d5", 0.4, 0.7, SignalSource::None, 0 },
    { "health.infections", 12, FactorClass::Measurement, "Infektionsgeschehen", "Infections", "0xf221", 0.4,
        0.7, SignalSource::Infections, -0.05 },
    { "other", 0, FactorClass::Group, "Sonstige Lagen", "Other situations", nullptr, 0.4, 0.7,
        SignalSource::None, 0 },
};
// Positions in kTemplates, which must match its order: 1 is "weather", 3 "weather.rain", 4
// "weather.storm", 11 "infrastructure.hospitals", 13 "health.infections" and 14 "other".
constexpr int kRain = 3;
constexpr int kStorm = 4;
constexpr int kWeather = 1;
constexpr int kHospitals = 11;
constexpr int kInfections = 13;
constexpr int kOther = 14;

// Limit of leaf updates one catch-up may do, so a long clock jump stays quick.
constexpr qint64 kMaxLeafUpdatesPerCatchUp = 2000000;
// Number of simulated minutes run before the start time. A fixed-values profile skips them so that
// its values stay exactly as configured.
constexpr int kWarmUpSteps = 180;

// Indexed by int(StatusInfo), so its order must follow the enum. The entry for None is null and is
// written as JSON null.
const char *const kInfoCodes[] = {
    nullptr,
    "info.factorGroupWithoutChildFactors",
    "error.childFactorMissing",
    "error.childFactorInvalid",
    "error.allChildrenFactorsMissingOrInvalid",
    "error.measurementIdMissing",
    "error.measurementIdNotUnique",
    "error.evaluationFailed",
};

const char *className(FactorClass cls)
{
    switch (cls) {
    case FactorClass::Group:
        return "factorGroup";
    case FactorClass::Event:
        return "event";
    case FactorClass::Measurement:
        return "measurement";
    case FactorClass::State:
        return "state";
    }
    // Reached only if cls holds a value outside the enum.
    return "factorGroup";
}

// Half up, also for values like 0.725 whose binary form lies just below the half.
double round2(double v)
{
    // The 1e-9 nudges a product lying a hair below .5 over it. For example 72.4999999999 + 0.5 +
    // 1e-9 floors to 73, giving 0.73 instead of 0.72.
    return std::floor(v * 100.0 + 0.5 + 1e-9) / 100.0;
}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

quint64 mix(quint64 x)
{
    // Scrambles the bits so that nearby inputs such as h+7 and h+8 give unrelated outputs. This
    // lets one hash feed several independent-looking draws.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

double unit(quint64 h)
{
    // Keeps the top 53 bits, which a double holds exactly, and scales them into [0, 1).
    return double(h >> 11) * (1.0 / 9007199254740992.0);
}

bool sameValue(double a, double b)
{
    // NaN never equals itself, so without this check a node that stays absent would record a
    // change on every update.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

const std::vector<std::vector<int>> &childrenOf()
{
    // Built once from the parent fields. Each list holds child indices in ascending template
    // order, which is also the order writeFactor emits them in.
    static const std::vector<std::vector<int>> children = [] {
        std::vector<std::vector<int>> c(kTemplates.size());
        for (size_t i = 0; i < kTemplates.size(); ++i) {
            if (kTemplates[i].parent >= 0)
                c[size_t(kTemplates[i].parent)].push_back(int(i));
        }
        return c;
    }();
    return children;
}

} // namespace

QByteArray colourName(int colour)
{
    // 0 to 2 are the colours colourOf returns. Every other value, including its 3 for an absent
    // index, becomes grey.
    switch (colour) {
    case 0:
        return "green";
    case 1:
        return "yellow";
    case 2:
        return "red";
    default:
        return "grey";
    }
}

int colourOf(double value, double yellow, double red)
{
    if (std::isnan(value))
        return 3;
    // Both thresholds are inclusive. With yellow 0.4 and red 0.7, the value 0.7 gives 2, 0.4 gives
    // 1, 0.39 gives 0, and NaN gives 3.
    if (value >= red)
        return 2;
    if (value >= yellow)
        return 1;
    return 0;
}

quint64 stableHash(const QString &text, quint64 seed)
{
    // A byte-wise xor-and-multiply over the UTF-8 text, started from the mixed seed and mixed
    // again at the end. The result depends only on text and seed, so the same profile and seed
    // rebuild the same areas.
    quint64 h = 0xcbf29ce484222325ULL ^ mix(seed);
    const QByteArray utf8 = text.toUtf8();
    for (char c : utf8) {
        h ^= quint8(c);
        h *= 0x100000001b3ULL;
    }
    return mix(h);
}

const std::vector<FactorTemplate> &Situation::factorTemplates()
{
    return kTemplates;
}

void Situation::Node::update(double newValue, qint64 atMs, double yellow, double red)
{
    // The evaluation time advances even when the value is unchanged.
    evalMs = atMs;
    if (sameValue(value, newValue))
        return;
    // lastColor keeps the colour the node had before the change. For example, 0.35 to 0.72 with
    // thresholds 0.4/0.7 stores lastValue 0.35 and lastColor 0 (green).
    const int oldColour = colourOf(value, yellow, red);
    const int newColour = colourOf(newValue, yellow, red);
    lastValue = value;
    lastValueMs = atMs;
    if (oldColour != newColour) {
        lastColor = qint8(oldColour);
        lastColorMs = atMs;
    }
    value = newValue;
}

Situation::Situation(const Profile &profile, quint64 seed, qint64 startMs)
    : m_seed(seed)
    , m_rng(seed)
    , m_createdMs(startMs)
    , m_malformedArea(profile.malformedArea)
    , m_malformedAfter(profile.malformedAfter)
{
    // Nodes start warmUp minutes before the start step S. The loop below then applies steps S-179
    // up to S, the last one at S*kStepMs.
    const qint64 startStep = startMs / kStepMs;
    const int warmUp = profile.fixedValues ? 0 : kWarmUpSteps;
    const qint64 firstMs = (startStep - warmUp) * kStepMs;
    m_areas.resize(size_t(profile.areas.size()));
    for (qsizetype i = 0; i < profile.areas.size(); ++i) {
        AreaState &area = m_areas[size_t(i)];
        area.def = profile.areas[i];
        m_areaIndex.insert(area.def.cn, int(i));
        area.malformedFactor = area.def.cn == profile.malformedFactorArea;
        initArea(area, profile, profile.fixedValues ? startMs : firstMs);
        buildPrefixes(area);
    }
    // Simulated history, so that the first answers already show earlier changes.
    for (int s = 0; s < warmUp; ++s)
        step((startStep - warmUp + 1 + s) * kStepMs);
    // Marks the start step as done, so catchUp continues with S+1. Warm-up steps are not counted
    // in stepsApplied.
    m_doneStep = startStep;
    m_stepsApplied = 0;
}

void Situation::initArea(AreaState &area, const Profile &profile, qint64 atMs)
{
    area.nodes.assign(kTemplates.size(), Node());
    const QString &cn = area.def.cn;
    const quint64 h = stableHash(cn, m_seed);

    // One area in five, chosen by hash, gets an extra base of up to 0.7 for all its leaves.
    const double areaStrain = unit(mix(h + 7)) < 0.2 ? 0.7 * unit(mix(h + 8)) : 0.0;
    double level = 0;
    // The last matching entry wins. An area without an entry uses level 0.
    for (const FixedArea &f : profile.levels) {
        if (f.cn == cn)
            level = f.level;
    }
    for (size_t i = 0; i < kTemplates.size(); ++i) {
        Node &node = area.nodes[i];
        node.evalMs = atMs;
        // Group values come only from recompute.
        if (kTemplates[i].cls == FactorClass::Group)
            continue;
        ++m_leafCount;
        if (profile.fixedValues) {
            // With level 0.5, heat (offset 0.10) becomes 0.6 and rain (offset -0.05) becomes 0.45.
            // With level 0.05, power (offset -0.15) is clamped to 0.
            node.value = clamp01(round2(level + kTemplates[i].fixedOffset));
            node.base = float(node.value);
        } else {
            // Most leaves calm, a few hot ones, and one area in five under general strain.
            const quint64 lh = stableHash(QString::fromLatin1(kTemplates[i].key), h);
            // The base lies in 0.04..0.22, plus the area strain, plus 0.5 for about one leaf in
            // twenty. The base itself is not clamped. The start value is the base shifted by up to
            // ±0.05, then rounded and clamped.
            const double base = 0.04 + 0.18 * unit(lh) + areaStrain + (unit(mix(lh)) < 0.05 ? 0.5 : 0.0);
            node.base = float(base);
            node.value = clamp01(round2(base + 0.1 * (unit(mix(lh + 1)) - 0.5)));
        }
    }

    // Areas the service cannot fully evaluate, as a real deployment has them.
    const auto freeze = [&](int leaf, StatusInfo info) {
        // step and setValue skip frozen leaves, so the NaN stays. The parent group counts such a
        // leaf as present but invalid.
        area.nodes[size_t(leaf)].frozen = true;
        area.nodes[size_t(leaf)].value = NAN;
        area.nodes[size_t(leaf)].info = info;
    };
    // The "other" template has no children. When it is shown, recompute gives it a NaN value and
    // GroupWithoutChildren.
    bool other = false;
    if (profile.fixedValues) {
        if (cn == QLatin1String("K:09184"))
            freeze(kInfections, StatusInfo::MeasurementIdMissing);
        if (cn == QLatin1String("G:09184149"))
            other = true;
        if (cn == QLatin1String("G:09184130"))
            area.nodes[kRain].present = false;
        if (cn == QLatin1String("L:AT")) {
            for (size_t i = 0; i < kTemplates.size(); ++i) {
                if (kTemplates[i].cls != FactorClass::Group)
                    freeze(int(i), StatusInfo::EvaluationFailed);
            }
        }
    } else {
        // kind is 0..99. 0-4 freeze infections, 5-7 freeze hospitals, 8-11 show "other", 12-14
        // drop rain, 15 freezes storm, and the remaining 84 areas stay complete.
        const int kind = int(mix(h) % 100);
        if (kind < 5)
            freeze(kInfections, StatusInfo::MeasurementIdMissing);
        else if (kind < 8)
            freeze(kHospitals, StatusInfo::MeasurementIdNotUnique);
        else if (kind < 12)
            other = true;
        else if (kind < 15)
            area.nodes[kRain].present = false;
        else if (kind < 16)
            freeze(kStorm, StatusInfo::EvaluationFailed);
    }
    area.nodes[kOther].present = other;
    // Fills in the group values, which update sees as changes from NaN; the loop below clears
    // those records again.
    recompute(area, atMs);
    // The start state is not a change.
    for (Node &node : area.nodes) {
        node.lastValue = NAN;
        node.lastValueMs = 0;
        node.lastColor = -1;
        node.lastColorMs = 0;
    }
}

void Situation::recompute(AreaState &area, qint64 atMs)
{
    const auto &children = childrenOf();
    // Walking from the last index down means every group reads children that were already
    // refreshed in this pass.
    for (int i = int(kTemplates.size()) - 1; i >= 0; --i) {
        const FactorTemplate &t = kTemplates[size_t(i)];
        Node &node = area.nodes[size_t(i)];
        if (t.cls != FactorClass::Group) {
            node.evalMs = atMs;
            continue;
        }
        int present = 0;
        int valid = 0;
        double max = 0;
        double sum = 0;
        for (int c : children[size_t(i)]) {
            const Node &child = area.nodes[size_t(c)];
            if (!child.present)
                continue;
            ++present;
            if (std::isnan(child.value))
                continue;
            ++valid;
            max = std::max(max, child.value);
            sum += child.value;
        }
        double value = NAN;
        // Groups with no present child, or no valid one, get NaN.
        if (present == 0) {
            node.info = StatusInfo::GroupWithoutChildren;
        } else if (valid == 0) {
            node.info = StatusInfo::AllChildrenInvalid;
        } else {
            // For children 0.2, 0.6 and one NaN: present is 3, valid is 2, max is 0.6 and the mean
            // is 0.4. The value is 0.3 + 0.2 = 0.5, with ChildInvalid, which takes precedence over
            // ChildMissing.
            value = clamp01(round2(0.5 * max + 0.5 * sum / valid));
            if (valid < present)
                node.info = StatusInfo::ChildInvalid;
            else if (i == kWeather && !area.nodes[kRain].present)
                node.info = StatusInfo::ChildMissing;
            else
                node.info = StatusInfo::None;
        }
        node.update(value, atMs, t.yellow, t.red);
    }
}

void Situation::step(qint64 atMs)
{
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (AreaState &area : m_areas) {
        for (size_t i = 0; i < kTemplates.size(); ++i) {
            const FactorTemplate &t = kTemplates[i];
            Node &node = area.nodes[i];
            if (t.cls == FactorClass::Group || !node.present || node.frozen)
                continue;
            // Each eligible leaf moves in about three steps out of ten.
            if (uniform(m_rng) >= 0.3)
                continue;
            // Pulls the value 10% of the way back to its base, plus noise with standard deviation
            // 0.04. With base 0.2 and value 0.5, the pull is -0.03.
            const double drift = 0.1 * (double(node.base) - node.value) + 0.04 * normal(m_rng);
            node.update(clamp01(round2(node.value + drift)), atMs, t.yellow, t.red);
        }
        recompute(area, atMs);
    }
    ++m_stepsApplied;
    // Both language caches now hold stale values.
    m_cacheValid[0] = m_cacheValid[1] = false;
}

bool Situation::catchUp(qint64 nowMs)
{
    // A time exactly on a minute boundary already counts as that step.
    const qint64 target = nowMs / kStepMs;
    if (target <= m_doneStep)
        return false;
    // With 1000 leaves at most 2000 steps run. A huge leaf count still allows 10, and max(1, ...)
    // guards an empty profile. Skipped steps are dropped without being counted, and the walk
    // resumes from the current values.
    const qint64 maxSteps = std::max<qint64>(10, kMaxLeafUpdatesPerCatchUp / std::max(1, m_leafCount));
    if (target - m_doneStep > maxSteps)
        m_doneStep = target - maxSteps;
    while (m_doneStep < target) {
        ++m_doneStep;
        step(m_doneStep * kStepMs);
    }
    return true;
}

bool Situation::setValue(const QString &cn, std::optional<double> value, qint64 nowMs, QString *error)
{
    if (value && (*value < 0 || *value > 1)) {
        *error = QStringLiteral("value must be within 0..1 or null");
        return false;
    }
    // An area's name is tried before a factor name. The area path writes the same value to every
    // present, unfrozen leaf. For example, 0.63 makes each fully valid group 0.63 and so the root
    // 0.63.
    const double v = value ? *value : NAN;
    if (m_areaIndex.contains(cn)) {
        AreaState &area = m_areas[size_t(m_areaIndex.value(cn))];
        for (size_t i = 0; i < kTemplates.size(); ++i) {
            Node &node = area.nodes[i];
            if (kTemplates[i].cls == FactorClass::Group || !node.present || node.frozen)
                continue;
            node.update(v, nowMs, kTemplates[i].yellow, kTemplates[i].red);
        }
        recompute(area, nowMs);
    } else {
        const auto found = findFactor(cn);
        if (!found) {
            *error = QStringLiteral("no area or factor %1").arg(cn);
            return false;
        }
        const FactorTemplate &t = kTemplates[size_t(found->second)];
        if (t.cls == FactorClass::Group) {
            *error = QStringLiteral("%1 is a factor group; set a leaf or the area").arg(cn);
            return false;
        }
        AreaState &area = m_areas[size_t(found->first)];
        Node &node = area.nodes[size_t(found->second)];
        // On the leaf path, a null value makes the leaf absent (NaN).
        node.update(value ? round2(*value) : NAN, nowMs, t.yellow, t.red);
        recompute(area, nowMs);
    }
    m_cacheValid[0] = m_cacheValid[1] = false;
    return true;
}

std::optional<std::pair<int, int>> Situation::findFactor(const QString &cn) const
{
    // The first dot splits the area name from the template key, so "X.weather.rain" yields key
    // "weather.rain" and "X.root" yields the root. A missing or leading dot is rejected.
    const qsizetype dot = cn.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return std::nullopt;
    const auto area = m_areaIndex.constFind(cn.left(dot));
    if (area == m_areaIndex.cend())
        return std::nullopt;
    const QString key = cn.mid(dot + 1);
    for (size_t i = 0; i < kTemplates.size(); ++i) {
        if (key == QLatin1String(kTemplates[i].key)) {
            // Absent nodes, such as a dropped rain leaf or a hidden "other", cannot be addressed.
            if (!m_areas[size_t(*area)].nodes[i].present)
                return std::nullopt;
            return std::make_pair(*area, int(i));
        }
    }
    return std::nullopt;
}

void Situation::buildPrefixes(AreaState &area)
{
    // Index 0 is German and 1 is English, the same indices writeArea and areasDocument use. The
    // object is left unclosed so that status fields can follow.
    for (int l = 0; l < 2; ++l) {
        const Lang lang = l == 0 ? Lang::De : Lang::En;
        JsonWriter w;
        w.beginObject();
        w.key("canonicalName").value(area.def.cn);
        w.key("location").beginObject();
        w.key("displayName").value(area.def.displayName(lang));
        w.key("searchName").value(area.def.searchName);
        w.endObject();
        w.key("statusThresholdYellow").value(kAreaYellow);
        w.key("statusThresholdRed").value(kAreaRed);
        w.key("children").stringList(area.def.children);
        w.key("neighbors").stringList(area.def.neighbors);
        area.prefix[l] = w.take();
    }
    // Closes the record with the name of the area's root factor.
    area.suffix = ",\"factor\":" + JsonWriter::quoted(area.def.cn + QStringLiteral(".root")) + '}';
}

namespace {

void appendKey(QByteArray &out, const char *key)
{
    out.append(",\"").append(key).append("\":");
}

void appendOptionalDouble(QByteArray &out, double v)
{
    if (std::isnan(v))
        out.append("null", 4);
    else
        JsonWriter::appendDouble(out, v);
}

void appendOptionalTimestamp(QByteArray &out, qint64 ms)
{
    // A time of 0 or less means "never" and is written as null.
    if (ms <= 0) {
        out.append("null", 4);
        return;
    }
    out.append('"');
    JsonWriter::appendTimestamp(out, ms);
    out.append('"');
}

void appendStatusInfo(QByteArray &out, StatusInfo info)
{
    // A null code (None) becomes JSON null.
    const char *code = kInfoCodes[int(info)];
    if (code)
        out.append('"').append(code).append('"');
    else
        out.append("null", 4);
}

void appendLastColour(QByteArray &out, qint8 colour)
{
    // -1 means the colour never changed.
    if (colour < 0)
        out.append("null", 4);
    else
        out.append('"').append(colourName(colour)).append('"');
}

} // namespace

// The area record: the cached start (names, thresholds, children, neighbours), the status of
// the root factor, and the root factor's name.
void Situation::writeArea(QByteArray &out, const AreaState &area, Lang lang) const
{
    const QByteArray &prefix = area.prefix[lang == Lang::De ? 0 : 1];
    out.append(prefix); // the object is still open
    const Node &root = area.nodes[0];
    // Every key starts with a comma because the prefix already holds fields.
    appendKey(out, "statusValue");
    appendOptionalDouble(out, root.value);
    appendKey(out, "evaluationTimestamp");
    appendOptionalTimestamp(out, root.evalMs);
    appendKey(out, "statusInfo");
    appendStatusInfo(out, root.info);
    appendKey(out, "statusLastColorChangeTimestamp");
    appendOptionalTimestamp(out, root.lastColorMs);
    appendKey(out, "statusLastColor");
    appendLastColour(out, root.lastColor);
    appendKey(out, "statusLastValueChangeTimestamp");
    appendOptionalTimestamp(out, root.lastValueMs);
    appendKey(out, "statusLastValue");
    appendOptionalDouble(out, root.lastValue);
    out.append(area.suffix);
}

QByteArray Situation::areasDocument(Lang lang, const QString &home)
{
    const int l = lang == Lang::De ? 0 : 1;
    // Rebuilt only after step or setValue cleared the flag. home is added per call, so it never
    // enters the cache.
    if (!m_cacheValid[l]) {
        QByteArray &cache = m_cache[l];
        cache.clear();
        cache.reserve(qsizetype(m_areas.size()) * 700);
        bool first = true;
        for (const AreaState &area : m_areas) {
            if (!first)
                cache.append(',');
            first = false;
            writeArea(cache, area, lang);
            // The profile's raw malformed record is inserted verbatim as the next array element
            // after the named area.
            if (!m_malformedArea.isEmpty() && area.def.cn == m_malformedAfter)
                cache.append(',').append(m_malformedArea);
        }
        m_cacheValid[l] = true;
    }
    QByteArray doc;
    doc.reserve(m_cache[l].size() + 64);
    // The shape is {"home":…,"areas":[…]}, and an empty home is written as null.
    doc.append("{\"home\":");
    if (home.isEmpty())
        doc.append("null");
    else
        doc.append(JsonWriter::quoted(home));
    doc.append(",\"areas\":[").append(m_cache[l]).append("]}");
    return doc;
}

void Situation::writeFactor(JsonWriter &w, const AreaState &area, int index, Lang lang) const
{
    const FactorTemplate &t = kTemplates[size_t(index)];
    const Node &node = area.nodes[size_t(index)];
    w.beginObject();
    w.key("canonicalName").value(area.def.cn + QLatin1Char('.') + QLatin1String(t.key));
    w.key("displayName").value(pick(lang, t.de, t.en));
    w.key("icon");
    if (t.icon)
        w.value(t.icon);
    else
        w.null();
    w.key("statusThresholdYellow").value(t.yellow);
    w.key("statusThresholdRed").value(t.red);
    w.key("statusValue");
    if (std::isnan(node.value))
        w.null();
    else
        w.value(node.value);
    w.key("factorClass").value(className(t.cls));
    w.key("evaluationTimestamp").timestampMs(node.evalMs);
    w.key("statusInfo");
    if (kInfoCodes[int(node.info)])
        w.value(kInfoCodes[int(node.info)]);
    else
        w.null();
    w.key("statusLastColorChangeTimestamp").timestampMs(node.lastColorMs);
    w.key("statusLastColor");
    if (node.lastColor < 0)
        w.null();
    else
        w.value(colourName(node.lastColor).constData());
    w.key("statusLastValueChangeTimestamp").timestampMs(node.lastValueMs);
    w.key("statusLastValue");
    if (std::isnan(node.lastValue))
        w.null();
    else
        w.value(node.lastValue);
    w.key("factors").beginArray();
    // Recurses depth-first through present children only, so absent nodes vanish from the tree.
    for (int c : childrenOf()[size_t(index)]) {
        if (area.nodes[size_t(c)].present)
            writeFactor(w, area, c, lang);
    }
    // Added only under weather, and only in the area named by the profile's malformedFactorArea.
    if (index == kWeather && area.malformedFactor) {
        // A factor class no reader knows: this child must be left out by readers.
        w.beginObject();
        w.key("canonicalName").value(area.def.cn + QStringLiteral(".weather.forecast"));
        w.key("displayName").value(pick(lang, "Prognose", "Forecast"));
        w.key("icon").value("0xe2bd");
        w.key("statusThresholdYellow").value(0.4);
        w.key("statusThresholdRed").value(0.7);
        w.key("statusValue").value(0.5);
        w.key("factorClass").value("forecast");
        w.key("factors").beginArray().endArray();
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

std::optional<QByteArray> Situation::factorDocument(const QString &cn, Lang lang) const
{
    const auto found = findFactor(cn);
    // Unknown names and absent nodes give no document.
    if (!found)
        return std::nullopt;
    JsonWriter w;
    writeFactor(w, m_areas[size_t(found->first)], found->second, lang);
    return w.take();
}

std::optional<QByteArray> Situation::signalsDocument(const QString &cn, Lang lang, qint64 nowMs) const
{
    const auto found = findFactor(cn);
    if (!found)
        return std::nullopt;
    JsonWriter w;
    // The array brackets are written here; writeSignals supplies the entries for that node.
    w.beginArray();
    writeSignals(w, m_areas[size_t(found->first)], found->second, lang, nowMs);
    w.endArray();
    return w.take();
}

} // namespace devstack
