#pragma once

#include "app_export.h"
#include "situation_data.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vantra {

// ISO 8601 date-time: YYYY-MM-DD or YYYYMMDD, optionally followed by "T" (or a
// blank) and hh[:mm[:ss[.fraction]]], optionally followed by "Z" or ±hh[:mm].
// With a zone designator the text is an instant; without, local time.
// An invalid QDateTime for anything else.
APP_EXPORT QDateTime parseIsoDateTime(std::string_view text);
APP_EXPORT QDateTime parseIsoDateTime(QStringView text);
// The same as milliseconds since the epoch.
APP_EXPORT std::optional<qint64> parseIsoInstant(std::string_view text);

// Shapes no real document has. A document with one of them is unreadable as a
// whole, logged in one line, so that a broken or hostile server can make the
// program neither hold nor show millions of records or megabytes of one name.
struct DocumentLimits {
    static constexpr size_t maxAreas = 100'000;
    // Child factors of one factor; names in one area's children or neighbours.
    static constexpr size_t maxListLength = 10'000;
    // Factors of one factor document, all levels.
    static constexpr size_t maxFactors = 100'000;
    // Characters (code points) of one text.
    static constexpr size_t maxTextLength = 10'000;
};
APP_EXPORT bool exceedsTextLimit(std::string_view utf8);
APP_EXPORT bool exceedsTextLimit(QStringView text);

// The areas document read: its entries in document order. The entries' texts
// point into buffers this object owns.
class APP_EXPORT ParsedAreas {
public:
    ParsedAreas();
    ~ParsedAreas();
    ParsedAreas(ParsedAreas &&) noexcept;
    ParsedAreas &operator=(ParsedAreas &&) noexcept;

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // False when the document itself had the wrong shape: its emptiness then
    // says nothing about the areas the user may see.
    bool documentReadable() const { return m_documentReadable; }
    const AreaEntry &at(size_t index) const { return m_entries[index]; }
    const std::vector<AreaEntry> &entries() const { return m_entries; }
    static QString keyOf(const AreaEntry &entry);

    // Full records (the map of areas) for every entry; lastUpdate = nowMs.
    AreaMap toAreaMap(qint64 nowMs) const;
    AreaMap toAreaMap() const;

private:
    friend class AreasParser;
    struct Storage;
    std::unique_ptr<Storage> m_storage;
    std::vector<AreaEntry> m_entries;
    bool m_documentReadable = true;
};

// The areas document ("/areas") to the map of areas. Tolerant: an unreadable
// entry becomes a placeholder stored under canonical name + " " + position, a
// document of the wrong shape is logged and yields what was read so far; one
// beyond DocumentLimits is logged and yields nothing. Neither is readable.
class APP_EXPORT AreasParser {
public:
    // Throws FormatError when the body is not UTF-8 JSON.
    static ParsedAreas parse(const QByteArray &json);
    // The largest document the buffers kept for the next parse can hold (bytes).
    static size_t keptBufferCapacity();
};

// A glyph code point: decimal, or hexadecimal after "0x"; otherwise the bar chart.
APP_EXPORT IconData parseIcon(const std::optional<QString> &text);

// One factor object with its subtree, or nullptr (logged). A bad child drops
// only its own subtree; a subtree beyond DocumentLimits drops the whole factor.
class APP_EXPORT FactorParser {
public:
    static std::unique_ptr<Factor> parse(const QJsonValue &json);
};

// Compact JSON text of any value (for log lines).
APP_EXPORT QString encodeJson(const QJsonValue &value);

} // namespace vantra
