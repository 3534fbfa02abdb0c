// A small streaming JSON writer. The service documents are written with it rather than with
// QJsonDocument because key order matters to readers comparing documents, floating-point values
// must keep their decimal point (a measurement of 12.0 is a float, 12 is not), and the large
// areas document has to be produced fast.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>
#include <vector>

namespace devstack {

class JsonWriter {
public:
    JsonWriter &beginObject();
    JsonWriter &endObject();
    JsonWriter &beginArray();
    JsonWriter &endArray();
    JsonWriter &key(std::string_view name);

    JsonWriter &value(const QString &text);
    JsonWriter &value(std::string_view utf8);
    JsonWriter &value(const char *utf8) { return value(std::string_view(utf8)); }
    JsonWriter &value(bool flag);
    // Always written with a decimal point or exponent, so readers see a floating-point number.
    JsonWriter &value(double number);
    JsonWriter &integer(qint64 number);
    JsonWriter &null();
    JsonWriter &stringList(const QStringList &list);
    // Null when absent.
    JsonWriter &optional(const std::optional<double> &number);
    JsonWriter &optional(const QString &textOrNull); // null for a null QString
    // ISO 8601 in UTC with milliseconds and "Z", or null for 0 / an invalid instant.
    JsonWriter &timestampMs(qint64 msSinceEpoch);
    // Inserts already serialised JSON as one value.
    JsonWriter &raw(const QByteArray &json);

    const QByteArray &data() const { return m_out; }
    QByteArray take();
    void reserve(qsizetype bytes) { m_out.reserve(bytes); }

    static QByteArray quoted(const QString &text);
    static void appendEscaped(QByteArray &out, std::string_view utf8);
    static void appendDouble(QByteArray &out, double number);
    static void appendTimestamp(QByteArray &out, qint64 msSinceEpoch);

private:
    void beforeValue();

    QByteArray m_out;
    std::vector<bool> m_hasItems;
    bool m_afterKey = false;
};

} // namespace devstack
