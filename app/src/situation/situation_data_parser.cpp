/*
 * Parses two kinds of JSON for the situation view: an areas document, read with simdjson into flat
 * AreaEntry records whose texts are views into parser-owned memory, and factor trees, read from
 * QJsonValue into owned Factor objects. It also supplies the ISO 8601 date-time reader and the
 * text-length checks both paths share. AreasParser::parse takes a ParserBuffers set from a
 * process-wide pool and reads each area into an AreaRead. Each area is validated, replaced by a
 * placeholder entry when broken, deduplicated by key through EntryIndex, and finally given its
 * name spans and a fingerprint. The returned ParsedAreas owns the Storage those views point into,
 * and hands the buffers back to the pool when destroyed. Size limits throw OutsizedShape, which is
 * caught at the top and marks the whole document unreadable rather than one record.
 */
#include "situation_data_parser.h"

#include "common/logger.h"
#include "situation_clock.h"
#include "src/requests/simple_requests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <simdjson.h>

namespace vantra {

namespace {

// --- date-time ---

qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Counts days from 1970-01-01 using a year that starts on March 1, so a leap day is the last
    // day of its year. Tracing 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080,
    // and 4*146097+135080 equals 719468, so the result is 0.
    y -= m <= 2;
    // Subtracting 399 first makes the truncating division round toward negative infinity for years
    // before 0.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the March-based year: (153*mp+2)/5 is the number of days before month mp, counting
    // March as mp 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

// Expects month 1..12; parseIsoFields checks the month before calling, so the table index stays in
// range.
int daysInMonth(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[month - 1];
}

// Broken-down result of parseIsoFields; offsetMinutes is signed, positive east of UTC, and stays 0
// for 'Z' or when hasZone is false.
struct IsoFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    bool hasZone = false;
    int offsetMinutes = 0;
};

// Accepts a date as YYYYMMDD or YYYY-MM-DD, optionally followed by T, t or a space and
// hh[[:]mm[[:]ss[.f]]]. A zone of Z or ±hh[[:]mm] may follow the time. All n units must be
// consumed, or nullopt is returned. Char is char for UTF-8 input and the UTF-16 unit type for
// QStringView input.
template<typename Char>
std::optional<IsoFields> parseIsoFields(const Char *p, size_t n)
{
    size_t i = 0;
    // Returns -1 both past the end and on a non-digit, so the loops below need no separate bounds
    // check.
    auto digitAt = [&](size_t at) -> int {
        if (at >= n)
            return -1;
        const auto c = p[at];
        return (c >= Char('0') && c <= Char('9')) ? int(c - Char('0')) : -1;
    };
    auto is = [&](char c) { return i < n && p[i] == Char(c); };
    // Reads exactly count digits, advancing i. On a short read i is left partly advanced, but
    // every caller then gives up.
    auto readDigits = [&](int count, int &out) {
        int value = 0;
        for (int k = 0; k < count; ++k) {
            const int d = digitAt(i);
            if (d < 0)
                return false;
            value = value * 10 + d;
            ++i;
        }
        out = value;
        return true;
    };

    int year = 0, month = 0, day = 0;
    if (!readDigits(4, year))
        return std::nullopt;
    // The character after the year picks the form. The extended form then requires the second
    // dash, so "2024-0115" fails, and in the basic form "202401-15" fails at the day.
    const bool extended = is('-');
    if (extended)
        ++i;
    if (!readDigits(2, month))
        return std::nullopt;
    if (extended) {
        if (!is('-'))
            return std::nullopt;
        ++i;
    }
    if (!readDigits(2, day))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;

    int hour = 0, minute = 0, second = 0, millisecond = 0;
    bool hasZone = false;
    int offsetMinutes = 0;
    // A date with nothing after it is accepted and means midnight. Anything else that follows must
    // start a time.
    if (i < n) {
        if (!is('T') && !is('t') && !is(' '))
            return std::nullopt;
        ++i;
        if (!readDigits(2, hour))
            return std::nullopt;
        auto nextPart = [&](int &out) {
            if (is(':'))
                ++i;
            return readDigits(2, out);
        };
        // Minutes and seconds are each optional and may each be preceded by a colon on their own,
        // so "10", "1030" and "10:30:15" all parse; "10:30" gives minute 30, second 0.
        if (is(':') || digitAt(i) >= 0) {
            if (!nextPart(minute))
                return std::nullopt;
            if (is(':') || digitAt(i) >= 0) {
                if (!nextPart(second))
                    return std::nullopt;
                // Only the first three fraction digits are kept and shorter fractions are scaled
                // up: ".5" gives 500 ms, ".12345" gives 123 ms. The extra digits are still
                // consumed.
                if (is('.') || is(',')) {
                    ++i;
                    int count = 0;
                    int fraction = 0;
                    for (int d = digitAt(i); d >= 0; d = digitAt(i)) {
                        if (count < 3)
                            fraction = fraction * 10 + d;
                        ++count;
                        ++i;
                    }
                    if (count == 0)
                        return std::nullopt;
                    for (; count < 3; ++count)
                        fraction *= 10;
                    millisecond = fraction;
                }
            }
        }
        // Second 60 is rejected, and so is hour 24.
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
        // Without a zone the fields are wall-clock local time; 'Z' means an offset of zero.
        if (is('Z') || is('z')) {
            hasZone = true;
            ++i;
        } else if (is('+') || is('-')) {
            const int sign = is('-') ? -1 : 1;
            ++i;
            int offsetHours = 0, offsetMins = 0;
            if (!readDigits(2, offsetHours))
                return std::nullopt;
            // Offset minutes are optional, but anything after the offset hours must be [:]mm.
            // "+05:30" gives 330 and "-0800" gives -480.
            if (i < n && !nextPart(offsetMins))
                return std::nullopt;
            if (offsetHours > 23 || offsetMins > 59)
                return std::nullopt;
            hasZone = true;
            offsetMinutes = sign * (offsetHours * 60 + offsetMins);
        }
    }
    // Rejects trailing text, for example "2024-01-15Tx" or "2024-01-15T10:00Zjunk".
    if (i != n)
        return std::nullopt;
    return IsoFields { year, month, day, hour, minute, second, millisecond, hasZone, offsetMinutes };
}

// Subtracting the offset turns wall-clock minutes into UTC minutes. For 1970-01-01T01:00+01:00 the
// inner sum is (0*24+1)*60+0-60 = 0, so the result is 0 ms.
qint64 utcMs(const IsoFields &f)
{
    const qint64 days = daysFromCivil(f.year, unsigned(f.month), unsigned(f.day));
    return ((days * 24 + f.hour) * 60 + f.minute - f.offsetMinutes) * 60'000 + qint64(f.second) * 1000
        + f.millisecond;
}

// A zoneless time becomes a Qt::LocalTime QDateTime, so the system time zone rules apply. A zoned
// time becomes a UTC instant. A parse failure returns a default, invalid QDateTime.
template<typename Char>
QDateTime parseIso(const Char *p, size_t n)
{
    const std::optional<IsoFields> f = parseIsoFields(p, n);
    if (!f)
        return {};
    if (!f->hasZone)
        return QDateTime(QDate(f->year, f->month, f->day),
            QTime(f->hour, f->minute, f->second, f->millisecond), Qt::LocalTime);
    return QDateTime::fromMSecsSinceEpoch(utcMs(*f), Qt::UTC);
}

// Zoned text is converted arithmetically without building a QDateTime; nullopt means the text did
// not parse.
template<typename Char>
std::optional<qint64> parseIsoMs(const Char *p, size_t n)
{
    const std::optional<IsoFields> f = parseIsoFields(p, n);
    if (!f)
        return std::nullopt;
    if (f->hasZone)
        return utcMs(*f);
    // Local time needs the time zone rules.
    return parseIso(p, n).toMSecsSinceEpoch();
}

// --- areas document ---

namespace dom = simdjson::dom;
using Utf8 = std::string_view;

// A document beyond DocumentLimits: unreadable as a whole.
struct OutsizedShape {
    // Description of the limit that was passed; the catch sites append it to the log message.
    QString what;
};

QString textLimitExceeded()
{
    return QStringLiteral("a text of more than %1 characters").arg(DocumentLimits::maxTextLength);
}

// Builds the log text for an over-long list; what names the kind of item, such as "names" or
// "child factors".
QString listLimitExceeded(const char *what)
{
    return QStringLiteral("more than %1 %2 in one list")
        .arg(DocumentLimits::maxListLength)
        .arg(QLatin1String(what));
}

// Absent means the key was missing, Null an explicit JSON null, Value a usable value, and Bad a
// wrong type. Only Bad makes an area fail; Absent and Null both fall back to defaults.
enum class Read { Absent, Null, Value, Bad };

// A read value with its outcome; value keeps its default unless state is Value.
template<typename T>
struct Slot {
    Read state = Read::Absent;
    T value {};
    bool bad() const { return state == Read::Bad; }
    bool present() const { return state == Read::Value; }
};

// The returned view points into the parser's string buffer, so it is valid only while the
// ParserBuffers are. An over-long string throws and aborts the whole document, not just the area.
Slot<Utf8> readString(dom::element value)
{
    switch (value.type()) {
    case dom::element_type::NULL_VALUE:
        return { Read::Null, {} };
    case dom::element_type::STRING: {
        const Utf8 text = value.get_string().value_unsafe();
        if (exceedsTextLimit(text))
            throw OutsizedShape { textLimitExceeded() };
        return { Read::Value, text };
    }
    default:
        return { Read::Bad, {} };
    }
}

// Any JSON number, as a 64-bit float.
Slot<double> readNumber(dom::element value)
{
    // Integer JSON numbers are accepted too and converted to double.
    switch (value.type()) {
    case dom::element_type::NULL_VALUE:
        return { Read::Null, 0 };
    case dom::element_type::DOUBLE:
    case dom::element_type::INT64:
    case dom::element_type::UINT64: {
        const double number = value.get_double().value_unsafe();
        return { Read::Value, number };
    }
    default:
        return { Read::Bad, 0 };
    }
}

// Position of one list inside the shared names vector. Offsets are stored instead of spans because
// that vector may reallocate while later areas are read.
struct NameRange {
    uint32_t offset = 0;
    uint32_t count = 0;
};

// Appends the list's strings to the shared names vector. On a non-string item it truncates the
// vector back to its own offset, dropping only this list, and reports Bad. A repeated key appends
// again, and only the last range is kept.
Slot<NameRange> readNames(dom::element value, std::vector<Utf8> &names)
{
    switch (value.type()) {
    case dom::element_type::NULL_VALUE:
        return { Read::Null, {} };
    case dom::element_type::ARRAY: {
        NameRange range { uint32_t(names.size()), 0 };
        const dom::array array = value.get_array().value_unsafe();
        if (array.size() > DocumentLimits::maxListLength)
            throw OutsizedShape { listLimitExceeded("names") };
        for (dom::element item : array) {
            if (item.type() != dom::element_type::STRING) {
                names.resize(range.offset);
                return { Read::Bad, {} };
            }
            const Utf8 name = item.get_string().value_unsafe();
            if (exceedsTextLimit(name))
                throw OutsizedShape { textLimitExceeded() };
            names.push_back(name);
            ++range.count;
        }
        return { Read::Value, range };
    }
    default:
        return { Read::Bad, {} };
    }
}

// Raw per-key outcome for one area object before validation; every slot starts Absent.
struct AreaRead {
    Slot<Utf8> canonicalName;
    Read location = Read::Absent;
    Slot<Utf8> displayName;
    Slot<Utf8> searchName;
    Slot<double> yellow, red, statusValue, statusLastValue;
    Slot<NameRange> children, neighbors;
    Slot<Utf8> evaluationTimestamp, colorChangeTimestamp, valueChangeTimestamp;
    Slot<Utf8> statusInfo, statusLastColor, factor;
    bool notAnObject = false;
};

// Display and search names are reset first, so a later location key, even a null one, discards
// names taken from an earlier one. Only those two sub-keys are read.
void readLocation(dom::element value, AreaRead &read)
{
    read.displayName = {};
    read.searchName = {};
    switch (value.type()) {
    case dom::element_type::NULL_VALUE:
        read.location = Read::Null;
        return;
    case dom::element_type::OBJECT:
        break;
    default:
        read.location = Read::Bad;
        return;
    }
    read.location = Read::Value;
    const dom::object object = value.get_object().value_unsafe();
    for (dom::key_value_pair field : object) {
        if (field.key == "displayName")
            read.displayName = readString(field.value);
        else if (field.key == "searchName")
            read.searchName = readString(field.value);
    }
}

// Reads every known key once, in document order; a repeated key counts as
// its last occurrence.
void readArea(dom::element element, AreaRead &read, std::vector<Utf8> &names)
{
    // A non-object leaves every slot Absent; the flag alone makes the area fail.
    if (element.type() != dom::element_type::OBJECT) {
        read.notAnObject = true;
        return;
    }
    const dom::object object = element.get_object().value_unsafe();
    for (dom::key_value_pair field : object) {
        const Utf8 key = field.key;
        const dom::element value = field.value;
        // Dispatch on the first character limits the string comparisons per key. An empty key maps
        // to '\0', and unknown keys fall to default and are ignored.
        switch (key.size() > 0 ? key[0] : '\0') {
        case 'c':
            if (key == "canonicalName")
                read.canonicalName = readString(value);
            else if (key == "children")
                read.children = readNames(value, names);
            break;
        case 'l':
            if (key == "location")
                readLocation(value, read);
            break;
        case 'n':
            if (key == "neighbors")
                read.neighbors = readNames(value, names);
            break;
        case 'e':
            if (key == "evaluationTimestamp")
                read.evaluationTimestamp = readString(value);
            break;
        case 'f':
            if (key == "factor")
                read.factor = readString(value);
            break;
        case 's':
            if (key == "statusThresholdYellow")
                read.yellow = readNumber(value);
            else if (key == "statusThresholdRed")
                read.red = readNumber(value);
            else if (key == "statusValue")
                read.statusValue = readNumber(value);
            else if (key == "statusInfo")
                read.statusInfo = readString(value);
            else if (key == "statusLastColorChangeTimestamp")
                read.colorChangeTimestamp = readString(value);
            else if (key == "statusLastColor")
                read.statusLastColor = readString(value);
            else if (key == "statusLastValueChangeTimestamp")
                read.valueChangeTimestamp = readString(value);
            else if (key == "statusLastValue")
                read.statusLastValue = readNumber(value);
            break;
        default:
            break;
        }
    }
}

// Absent, Null and Bad all become nullopt.
std::optional<Utf8> optionalText(const Slot<Utf8> &slot)
{
    return slot.present() ? std::optional<Utf8>(slot.value) : std::nullopt;
}

std::optional<double> optionalNumber(const Slot<double> &slot)
{
    return slot.present() ? std::optional<double>(slot.value) : std::nullopt;
}

// Absent or null timestamps give nullopt silently. Unparseable text logs a warning with the
// clipped text and also gives nullopt; the area itself is kept.
std::optional<qint64> timestampOf(const Slot<Utf8> &slot, const char *warning)
{
    if (!slot.present())
        return std::nullopt;
    const std::optional<qint64> time = parseIsoInstant(slot.value);
    if (!time)
        logger().w(QLatin1String(warning)
            + clipForLog(QString::fromUtf8(slot.value.data(), qsizetype(slot.value.size()))));
    return time;
}

// Minified JSON of one element, used only for log messages.
QString encodeElement(dom::element element)
{
    const std::string text = simdjson::minify(element);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Insertion-ordered index of the entries by key.
class EntryIndex {
public:
    // Holds a reference to the entries vector and compares keys through it, so each stored index
    // must name the entry at that position in that vector.
    explicit EntryIndex(const std::vector<AreaEntry> &entries)
        : m_entries(entries)
    {
    }
    // Cell count is a power of two, at least 64 and at least twice count. For 1000 areas it
    // doubles from 64 to 2048, and the power of two lets masking replace a modulo.
    void reserve(size_t count)
    {
        size_t cells = 64;
        while (cells < count * 2)
            cells *= 2;
        m_cells.assign(cells, Cell {});
    }
    // The index of an entry with this key, or -1 after remembering `index` for it.
    qsizetype findOrAdd(Utf8 key, qsizetype index)
    {
        // Growing before the table is half full keeps at least one empty cell, so the probe loop
        // always ends.
        if ((m_count + 1) * 2 > m_cells.size())
            grow();
        // The low 32 bits of the hash pick the start cell and also serve as a cheap pre-check
        // before the key comparison.
        const auto tag = quint32(std::hash<Utf8> {}(key));
        // Linear probing, wrapping around through the mask.
        for (size_t cell = tag & (m_cells.size() - 1);; cell = (cell + 1) & (m_cells.size() - 1)) {
            const Cell &found = m_cells[cell];
            if (found.index < 0) {
                m_cells[cell] = Cell { tag, qint32(index) };
                ++m_count;
                return -1;
            }
            // The key comparison runs only when the stored tag already matches.
            if (found.tag == tag && m_entries[size_t(found.index)].key == key)
                return found.index;
        }
    }

private:
    // Small cells keep the table in cache; the key is looked up in the entries.
    struct Cell {
        quint32 tag = 0;
        // -1 marks an empty cell.
        qint32 index = -1;
    };
    // Reinserts with the stored tags into a table twice the size (at least 64), so no key is
    // rehashed or looked up.
    void grow()
    {
        std::vector<Cell> old = std::move(m_cells);
        m_cells.assign(std::max<size_t>(64, old.size() * 2), Cell {});
        for (const Cell &cell : old) {
            if (cell.index < 0)
                continue;
            size_t slot = cell.tag & (m_cells.size() - 1);
            while (m_cells[slot].index >= 0)
                slot = (slot + 1) & (m_cells.size() - 1);
            m_cells[slot] = cell;
        }
    }
    const std::vector<AreaEntry> &m_entries;
    std::vector<Cell> m_cells;
    // Number of filled cells, compared against the table size in findOrAdd.
    size_t m_count = 0;
};

// --- factors (QJsonValue) ---

// A value of the wrong type inside a record.
struct TypeMismatch { };

// Converts to QString and enforces the text limit. The OutsizedShape it throws escapes the whole
// factor tree, not just the factor.
QString checkedText(const QJsonValue &value)
{
    QString text = value.toString();
    if (exceedsTextLimit(text))
        throw OutsizedShape { textLimitExceeded() };
    return text;
}

// A missing key or null gives nullopt. Any other non-string throws TypeMismatch, which fails only
// the enclosing factor.
std::optional<QString> optionalString(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw TypeMismatch {};
    return checkedText(value);
}

// Same rule as optionalString, for numbers.
std::optional<double> optionalDouble(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble())
        throw TypeMismatch {};
    return value.toDouble();
}

// Timestamps are taken as plain text here and parsed later by timestampOf, so a malformed date
// only logs a warning instead of failing the factor.
std::optional<QString> optionalTimestampText(const QJsonObject &object, QLatin1String key)
{
    return optionalString(object, key);
}

// An absent text gives an invalid QDateTime silently; unparseable text gives one after a warning.
QDateTime timestampOf(const std::optional<QString> &text, const char *warning)
{
    if (!text)
        return {};
    QDateTime time = parseIsoDateTime(QStringView(*text));
    if (!time.isValid())
        logger().w(QLatin1String(warning) + clipForLog(*text));
    return time;
}

} // namespace

// Counts code points, not bytes. Up to limit bytes can never exceed limit code points, and more
// than 4*limit bytes always does, since a code point takes 1 to 4 bytes, so only sizes in between
// are counted.
bool exceedsTextLimit(std::string_view utf8)
{
    constexpr size_t limit = DocumentLimits::maxTextLength;
    if (utf8.size() <= limit)
        return false;
    if (utf8.size() > 4 * limit)
        return true;
    // Every code point has one byte that is not a continuation byte.
    size_t characters = 0;
    for (const char byte : utf8)
        characters += (uchar(byte) & 0xC0) != 0x80;
    return characters > limit;
}

// In UTF-16 a code point takes one or two units, so only sizes between limit and 2*limit need
// counting. Low surrogates are skipped so each pair counts once.
bool exceedsTextLimit(QStringView text)
{
    constexpr qsizetype limit = qsizetype(DocumentLimits::maxTextLength);
    if (text.size() <= limit)
        return false;
    if (text.size() > 2 * limit)
        return true;
    qsizetype characters = 0;
    for (const QChar unit : text)
        characters += !unit.isLowSurrogate();
    return characters > limit;
}

// Zoneless text gives local time; failure gives an invalid QDateTime.
QDateTime parseIsoDateTime(std::string_view text)
{
    return parseIso(text.data(), text.size());
}

QDateTime parseIsoDateTime(QStringView text)
{
    return parseIso(text.utf16(), size_t(text.size()));
}

// Milliseconds since the epoch, or nullopt when the text does not parse.
std::optional<qint64> parseIsoInstant(std::string_view text)
{
    return parseIsoMs(text.data(), text.size());
}

// QJsonDocument holds only objects and arrays, so a scalar is wrapped in a one-element array and
// the brackets are cut off: "abc" becomes ["abc"], then "abc". Undefined is written as null.
QString encodeJson(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isUndefined())
        return QStringLiteral("null");
    const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// --- ParsedAreas ---

namespace {

// 64 bits of every field of an entry, eight bytes at a time; each step is a
// bijection of the state, so that entries differing anywhere differ here too
// but for a chance of 2^-64.
class Fingerprint {
public:
    // Each word is xored into the state and mixed before the next one arrives, so the order of
    // words affects the result.
    void word(quint64 value)
    {
        quint64 z = m_state ^ value;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        m_state = z ^ (z >> 31);
    }
    // The length goes in first, so "ab" followed by "c" differs from "a" followed by "bc". The
    // zero-padded tail then cannot collide with a longer text, and memcpy avoids unaligned loads.
    void text(std::string_view text)
    {
        word(text.size());
        const char *p = text.data();
        size_t n = text.size();
        for (; n >= 8; p += 8, n -= 8) {
            quint64 chunk;
            std::memcpy(&chunk, p, 8);
            word(chunk);
        }
        quint64 tail = 0;
        if (n > 0) // an empty view may have no data at all
            std::memcpy(&tail, p, n);
        word(tail);
    }
    void number(double value)
    {
        quint64 bits;
        std::memcpy(&bits, &value, 8);
        word(bits);
    }
    // A presence word comes before the value, so an absent number differs from a present 0.0. The
    // same holds for times and texts below.
    void number(std::optional<double> value)
    {
        word(value ? 1 : 0);
        if (value)
            number(*value);
    }
    void time(std::optional<qint64> ms)
    {
        word(ms ? 1 : 0);
        if (ms)
            word(quint64(*ms));
    }
    void text(std::optional<Utf8> value)
    {
        word(value ? 1 : 0);
        if (value)
            text(*value);
    }
    // The count goes first, so moving a name between two lists changes the result.
    void names(std::span<const Utf8> names)
    {
        word(names.size());
        for (Utf8 name : names)
            text(name);
    }
    // Forcing the low bit means the fingerprint is never zero.
    quint64 value() const { return m_state | 1; }

private:
    quint64 m_state = 0x243f6a8885a308d3ull;
};

// Hashes every field of the entry in a fixed order. It must run after the neighbor and child spans
// are attached, as parse does at its end.
quint64 fingerprintOf(const AreaEntry &entry)
{
    Fingerprint print;
    print.text(entry.key);
    print.text(entry.canonicalName);
    print.text(entry.displayName);
    print.number(entry.threshold.yellow);
    print.number(entry.threshold.red);
    print.number(entry.statusValue);
    print.number(entry.statusLastValue);
    print.time(entry.evaluationTimestamp);
    print.text(entry.statusInfo);
    print.time(entry.statusLastColorChangeTimestamp);
    print.text(entry.statusLastColor);
    print.time(entry.statusLastValueChangeTimestamp);
    print.text(entry.searchName);
    print.text(entry.factor);
    // isHome and placeholder are packed into one word as bits 0 and 1.
    print.word((entry.isHome ? 1 : 0) | (entry.placeholder ? 2 : 0));
    print.names(entry.neighbors);
    print.names(entry.children);
    return print.value();
}

// A parser with its buffers, about 14 bytes for every byte of the document.
// Those of a small document are kept for the next one (fresh ones would cost
// more than the parse); those of a large one go back at once, as holding tens
// of megabytes all day for a minute's parse is the worse bargain.
struct ParserBuffers {
    // Padded copy of a document that had no room behind it; capacity is its size in bytes.
    std::unique_ptr<char[]> json;
    size_t capacity = 0;
    dom::parser parser;
    // Shared store for every area's neighbor and child names; the entries' spans point into it.
    std::vector<Utf8> names;
    // Spare vector whose capacity ParsedAreas' destructor hands back for the next document.
    std::vector<AreaEntry> entries;
};

// Keeps at most one idle buffer set, under a mutex, because parses may run on several threads.
class ParserPool {
public:
    // Hands out the idle set if there is one, else a fresh empty set.
    std::unique_ptr<ParserBuffers> take()
    {
        const std::lock_guard lock(m_mutex);
        if (m_idle.empty())
            return std::make_unique<ParserBuffers>();
        std::unique_ptr<ParserBuffers> buffers = std::move(m_idle.back());
        m_idle.pop_back();
        return buffers;
    }
    // A set whose parser or copy capacity is above kKeptDocumentBytes is freed when buffers goes
    // out of scope, without taking the lock. So is a set offered while one is already idle.
    void give(std::unique_ptr<ParserBuffers> buffers)
    {
        if (buffers->parser.capacity() > kKeptDocumentBytes || buffers->capacity > kKeptDocumentBytes)
            return;
        const std::lock_guard lock(m_mutex);
        // Overlapping refreshes are rare: one spare set is enough.
        if (m_idle.empty())
            m_idle.push_back(std::move(buffers));
    }
    // Largest capacity held by an idle set, or 0 when none is idle.
    size_t keptDocumentCapacity()
    {
        const std::lock_guard lock(m_mutex);
        size_t capacity = 0;
        for (const auto &buffers : m_idle)
            capacity = std::max({ capacity, buffers->parser.capacity(), buffers->capacity });
        return capacity;
    }

    static constexpr size_t kKeptDocumentBytes = 512 * 1024;

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<ParserBuffers>> m_idle;
};

ParserPool &parserPool()
{
    // A function-local static, initialized once on first use even when threads race.
    static ParserPool pool;
    return pool;
}

} // namespace

struct ParsedAreas::Storage {
    // Each Storage takes a buffer set from the pool when it is constructed.
    std::unique_ptr<ParserBuffers> buffers = parserPool().take();
    QByteArray body; // read in place: kept until the parse is done with
    // A deque does not move existing strings when it grows, so the placeholder entries' views into
    // them stay valid.
    std::deque<std::string> owned;
    ~Storage()
    {
        // Clearing keeps the capacity for the next document but drops the views into this one.
        buffers->names.clear();
        parserPool().give(std::move(buffers));
    }
};

ParsedAreas::ParsedAreas() = default;
// Runs before the members are destroyed, so m_storage and its buffers still exist here. A
// moved-from object has no storage and skips this.
ParsedAreas::~ParsedAreas()
{
    // The entries' room goes back with the buffers, for the next document.
    if (m_storage && m_storage->buffers) {
        // Cleared so no entry with views into this document goes back into the pool; the capacity
        // survives the move.
        m_entries.clear();
        m_storage->buffers->entries = std::move(m_entries);
    }
}
// A move hands over m_storage and the heap blocks it owns, so the entries' views keep pointing at
// live data.
ParsedAreas::ParsedAreas(ParsedAreas &&) noexcept = default;
ParsedAreas &ParsedAreas::operator=(ParsedAreas &&) noexcept = default;

// Copies the UTF-8 key view into a QString.
QString ParsedAreas::keyOf(const AreaEntry &entry)
{
    return QString::fromUtf8(entry.key.data(), qsizetype(entry.key.size()));
}

// Converts every entry with the given time. Keys are already unique, since parse merges repeated
// keys.
AreaMap ParsedAreas::toAreaMap(qint64 nowMs) const
{
    AreaMap map;
    for (const AreaEntry &entry : m_entries)
        map.insert(keyOf(entry), Area::fromEntry(entry, nowMs));
    return map;
}

// Uses the current SituationClock time.
AreaMap ParsedAreas::toAreaMap() const
{
    return toAreaMap(SituationClock::current().nowMs());
}

size_t AreasParser::keptBufferCapacity()
{
    return parserPool().keptDocumentCapacity();
}

// Requires the request read-ahead to be at least simdjson's padding, the spare room the in-place
// check in parse looks for.
static_assert(AbstractSimpleRequest::bodyReadAhead >= qsizetype(simdjson::SIMDJSON_PADDING));

ParsedAreas AreasParser::parse(const QByteArray &json)
{
    ParsedAreas result;
    result.m_storage = std::make_unique<ParsedAreas::Storage>();
    ParsedAreas::Storage &storage = *result.m_storage;
    ParserBuffers &buffers = *storage.buffers;
    const size_t length = size_t(json.size());
    const char *text = json.constData();
    // Parsed in place when the body has room behind it, else from a padded copy.
    if (size_t(json.capacity()) < length + simdjson::SIMDJSON_PADDING) {
        if (buffers.capacity < length + simdjson::SIMDJSON_PADDING) {
            buffers.capacity = length + length / 8 + simdjson::SIMDJSON_PADDING;
            buffers.json.reset(new char[buffers.capacity]);
        }
        std::memcpy(buffers.json.get(), json.constData(), length);
        // The padding is zeroed after the copied text.
        std::memset(buffers.json.get() + length, 0, simdjson::SIMDJSON_PADDING);
        text = buffers.json.get();
    } else {
        // Copying the QByteArray shares its data, keeping the text the parser reads in place alive
        // for as long as the result.
        storage.body = json;
    }
    dom::element root;
    // false tells simdjson not to copy the input. Invalid JSON throws FormatError to the caller
    // instead of returning an unreadable result.
    if (const auto error = buffers.parser.parse(text, length, false).get(root))
        throw FormatError(std::string("Areas document is not valid JSON: ") + simdjson::error_message(error));

    auto readDocument = [&]() -> ParsedAreas {
        // Logs the whole document, marks it unreadable and returns the result with no entries.
        auto documentFailed = [&] {
            logger().e(QStringLiteral("Failed to parse areas:\r\n") + clipForLog(encodeElement(root)));
            result.m_documentReadable = false;
            return std::move(result);
        };
        if (root.type() != dom::element_type::OBJECT)
            return documentFailed();
        // The last occurrence of a key counts, as in any JSON object.
        std::optional<dom::element> homeValue;
        std::optional<dom::element> areasValue;
        const dom::object rootObject = root.get_object().value_unsafe();
        for (dom::key_value_pair field : rootObject) {
            if (field.key == "home")
                homeValue = field.value;
            else if (field.key == "areas")
                areasValue = field.value;
        }
        std::optional<Utf8> home;
        // A home of the wrong type fails the whole document; a missing or null home just means no
        // area is home.
        if (homeValue) {
            const Slot<Utf8> slot = readString(*homeValue);
            if (slot.bad())
                return documentFailed();
            home = optionalText(slot);
        }
        // A missing or null areas key gives a readable, empty result.
        if (!areasValue || areasValue->type() == dom::element_type::NULL_VALUE)
            return std::move(result);
        if (areasValue->type() != dom::element_type::ARRAY)
            return documentFailed();

        struct Ranges {
            NameRange neighbors;
            NameRange children;
        };
        std::vector<Ranges> ranges;
        std::vector<AreaEntry> &entries = result.m_entries;
        // Takes the spare entries vector from the buffers to reuse its capacity.
        entries = std::move(buffers.entries);
        entries.clear();
        const dom::array areas = areasValue->get_array().value_unsafe();
        // The count is checked before reserving, so the reservations below stay bounded.
        if (areas.size() > DocumentLimits::maxAreas)
            throw OutsizedShape { QStringLiteral("more than %1 areas").arg(DocumentLimits::maxAreas) };
        entries.reserve(areas.size());
        ranges.reserve(areas.size());
        EntryIndex index(entries);
        index.reserve(areas.size());
        // One-based position of the area, used in placeholder keys.
        qint64 position = 0;
        for (dom::element element : areas) {
            ++position;
            AreaRead read;
            readArea(element, read, buffers.names);

            // Read in the order of the format: canonical name, then the display name.
            const bool nameRead = read.canonicalName.present();
            const Utf8 canonicalName = nameRead ? read.canonicalName.value : Utf8();
            bool displayRead = false;
            Utf8 displayName;
            // A display name needs a canonical name, a readable location and a display name that
            // is not Bad. A missing or null display name falls back to the canonical name.
            if (nameRead && read.location != Read::Bad && !read.displayName.bad()) {
                displayRead = true;
                displayName = read.displayName.present() ? read.displayName.value : canonicalName;
            }
            // Any Bad slot, a non-object or a missing canonical name fails this area only; it is
            // kept as a placeholder and the document stays readable.
            const bool failed = read.notAnObject || !nameRead || !displayRead || read.searchName.bad()
                || read.yellow.bad() || read.red.bad() || read.children.bad() || read.neighbors.bad()
                || read.statusValue.bad() || read.evaluationTimestamp.bad() || read.statusInfo.bad()
                || read.colorChangeTimestamp.bad() || read.statusLastColor.bad()
                || read.valueChangeTimestamp.bad() || read.statusLastValue.bad() || read.factor.bad();

            AreaEntry entry;
            Ranges entryRanges;
            if (failed) {
                logger().e(QStringLiteral("Failed to parse area:\r\n") + clipForLog(encodeElement(element)));
                // A placeholder key is the canonical name, a space and the position, for example
                // "river 3", or " 3" when no name was read, so two failed areas never share a key.
                std::string key(canonicalName);
                key += ' ';
                key += std::to_string(position);
                // The key is built here, so it lives in storage.owned and the entry views it
                // there.
                entry.key = storage.owned.emplace_back(std::move(key));
                entry.canonicalName = canonicalName;
                const QByteArray shown = DummyArea::placeholderDisplayName(
                    QString::fromUtf8(canonicalName.data(), qsizetype(canonicalName.size())),
                    QString::fromUtf8(displayName.data(), qsizetype(displayName.size())))
                                             .toUtf8();
                entry.displayName = storage.owned.emplace_back(shown.constData(), size_t(shown.size()));
                entry.threshold = DummyArea::placeholderThreshold;
                // String literals have static storage, so the views need no owned copy.
                entry.statusInfo = Utf8("error.parser");
                entry.searchName = Utf8("error");
                entry.placeholder = true;
            } else {
                entry.key = canonicalName;
                entry.canonicalName = canonicalName;
                entry.displayName = displayName;
                // Missing thresholds default to 0.0 for yellow and 1.0 for red.
                entry.searchName = read.searchName.present() ? read.searchName.value : Utf8();
                entry.threshold.yellow = read.yellow.present() ? read.yellow.value : 0.0;
                entry.threshold.red = read.red.present() ? read.red.value : 1.0;
                entry.statusValue = statusValueInRange(optionalNumber(read.statusValue));
                entry.statusInfo = optionalText(read.statusInfo);
                entry.factor = optionalText(read.factor);
                entry.statusLastColor = optionalText(read.statusLastColor);
                entry.statusLastValue = statusValueInRange(optionalNumber(read.statusLastValue));
                // The home key is compared as raw text with the canonical name.
                entry.isHome = home && *home == canonicalName;
                // Only valid entries get name ranges; a failed entry keeps empty ranges, and any
                // names it appended stay in the vector unreferenced.
                if (read.children.present())
                    entryRanges.children = read.children.value;
                if (read.neighbors.present())
                    entryRanges.neighbors = read.neighbors.value;
                entry.evaluationTimestamp
                    = timestampOf(read.evaluationTimestamp, "Failed to parse evaluationTime ");
                entry.statusLastColorChangeTimestamp = timestampOf(
                    read.colorChangeTimestamp, "Failed to parse statusLastColorChangeTimestamp ");
                entry.statusLastValueChangeTimestamp = timestampOf(
                    read.valueChangeTimestamp, "Failed to parse statusLastValueChangeTimestamp ");
            }
            // A later entry of the same key replaces the earlier one in place.
            const qsizetype existing = index.findOrAdd(entry.key, qsizetype(entries.size()));
            if (existing >= 0) {
                // Replacing in place keeps the first occurrence's position while taking the last
                // occurrence's contents.
                entries[size_t(existing)] = entry;
                ranges[size_t(existing)] = entryRanges;
            } else {
                entries.push_back(entry);
                ranges.push_back(entryRanges);
            }
        }
        // Spans are made only after every area is read, because names may reallocate while areas
        // are read.
        const Utf8 *names = buffers.names.data();
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i].neighbors
                = std::span<const Utf8>(names + ranges[i].neighbors.offset, ranges[i].neighbors.count);
            entries[i].children
                = std::span<const Utf8>(names + ranges[i].children.offset, ranges[i].children.count);
            // The fingerprint is taken last, once the spans are set.
            entries[i].fingerprint = fingerprintOf(entries[i]);
        }
        return std::move(result);
    };
    // An OutsizedShape from any depth drops every entry read so far; the result still owns its
    // storage, so the buffers return to the pool.
    try {
        return readDocument();
    } catch (const OutsizedShape &shape) {
        logger().e(QStringLiteral("Failed to parse areas: ") + shape.what);
        result.m_entries.clear();
        result.m_documentReadable = false;
        return result;
    }
}

// --- factors ---

IconData parseIcon(const std::optional<QString> &text)
{
    if (!text)
        return Factor::defaultIcon;
    const QString trimmed = text->trimmed();
    QStringView digits(trimmed);
    bool negative = false;
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        negative = digits.front() == QLatin1Char('-');
        digits = digits.mid(1);
    }
    int base = 10;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits = digits.mid(2);
    }
    if (digits.isEmpty())
        return Factor::defaultIcon;
    // Every character is checked first, so only bare digits of the chosen base reach toULongLong.
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        const bool decimal = u >= u'0' && u <= u'9';
        const bool hex = decimal || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!(base == 10 ? decimal : hex))
            return Factor::defaultIcon;
    }
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, base);
    // The sign is checked after parsing, so "-5" and even "-0" give the default, as does any value
    // above the Unicode maximum 0x10FFFF.
    if (!ok || negative || value > 0x10FFFF)
        return Factor::defaultIcon;
    return IconData { uint(value), QStringLiteral("MaterialIcons") };
}

namespace {

// count: factors read so far in the document.
std::unique_ptr<Factor> parseFactor(const QJsonValue &json, size_t &count)
{
    if (++count > DocumentLimits::maxFactors)
        throw OutsizedShape { QStringLiteral("more than %1 factors").arg(DocumentLimits::maxFactors) };
    try {
        // Required: an object, a string canonicalName and a string factorClass that
        // FactorClasses::tryParse accepts.
        if (!json.isObject())
            throw TypeMismatch {};
        const QJsonObject object = json.toObject();
        const QJsonValue nameValue = object.value(QLatin1String("canonicalName"));
        if (!nameValue.isString())
            throw TypeMismatch {};
        const QString canonicalName = checkedText(nameValue);
        const QString displayName
            = optionalString(object, QLatin1String("displayName")).value_or(canonicalName);
        const IconData icon = parseIcon(optionalString(object, QLatin1String("icon")));
        // Missing thresholds default to 0.0 for both yellow and red.
        const SituationThreshold threshold {
            optionalDouble(object, QLatin1String("statusThresholdYellow")).value_or(0.0),
            optionalDouble(object, QLatin1String("statusThresholdRed")).value_or(0.0),
        };
        const std::optional<double> statusValue = optionalDouble(object, QLatin1String("statusValue"));
        const QJsonValue classValue = object.value(QLatin1String("factorClass"));
        if (!classValue.isString())
            throw TypeMismatch {};
        const auto factorClass = FactorClasses::tryParse(classValue.toString());
        if (!factorClass)
            throw TypeMismatch {};
        const auto evaluation = optionalTimestampText(object, QLatin1String("evaluationTimestamp"));
        const auto statusInfo = optionalString(object, QLatin1String("statusInfo"));
        const auto colorChange
            = optionalTimestampText(object, QLatin1String("statusLastColorChangeTimestamp"));
        const auto lastColor = optionalString(object, QLatin1String("statusLastColor"));
        const auto valueChange
            = optionalTimestampText(object, QLatin1String("statusLastValueChangeTimestamp"));
        const auto lastValue = optionalDouble(object, QLatin1String("statusLastValue"));
        const QJsonValue childValues = object.value(QLatin1String("factors"));
        if (!childValues.isUndefined() && !childValues.isNull() && !childValues.isArray())
            throw TypeMismatch {};

        // A missing or null factors value becomes an empty array here.
        const QJsonArray childArray = childValues.toArray();
        if (size_t(childArray.size()) > DocumentLimits::maxListLength)
            throw OutsizedShape { listLimitExceeded("child factors") };
        QList<Factor *> children;
        // The children are held here until the Factor is built, so an exception from a later child
        // frees the ones already read.
        std::vector<std::unique_ptr<Factor>> owned;
        for (const QJsonValue &childJson : childArray) {
            if (auto child = parseFactor(childJson, count)) {
                children.append(child.get());
                owned.push_back(std::move(child));
            }
        }
        auto factor = std::make_unique<Factor>(
            icon, *factorClass, canonicalName, displayName, threshold, statusValue, statusInfo, children);
        // The Factor now refers to the children through the raw pointers in children, so the
        // unique_ptrs give them up.
        for (auto &child : owned)
            (void)child.release(); // owned by the factor now
        factor->setStatusLastColor(lastColor);
        factor->setStatusLastValue(lastValue);
        factor->setEvaluationTimestamp(timestampOf(evaluation, "Failed to parse evaluationTime "));
        factor->setStatusLastColorChangeTimestamp(
            timestampOf(colorChange, "Failed to parse statusLastColorChangeTimestamp "));
        factor->setStatusLastValueChangeTimestamp(
            timestampOf(valueChange, "Failed to parse statusLastValueChangeTimestamp "));
        return factor;
    } catch (const TypeMismatch &) {
        logger().e(QStringLiteral("Failed to parse factor:\r\n") + clipForLog(encodeJson(json)));
        return nullptr;
    }
}

} // namespace

// The factor count starts at zero for each document. A size limit passed anywhere in the tree
// gives nullptr for the whole tree.
std::unique_ptr<Factor> FactorParser::parse(const QJsonValue &json)
{
    size_t count = 0;
    try {
        return parseFactor(json, count);
    } catch (const OutsizedShape &shape) {
        logger().e(QStringLiteral("Failed to parse factor: ") + shape.what);
        return nullptr;
    }
}

} // namespace vantra
