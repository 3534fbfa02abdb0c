/*
 * Builds JSON text straight into a byte buffer through chained calls. A stack with one flag per
 * open object or array records whether that container already holds a value, and beforeValue()
 * uses it to place commas. m_afterKey suppresses the comma for the value that follows key().
 * Callers must balance each begin with its end and follow each key with exactly one value; take()
 * hands over the text and resets the writer for reuse.
 */
#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace devstack {

void JsonWriter::beforeValue()
{
    // The value that follows a key joins it directly after the colon, with no comma.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // At top level the stack is empty and no comma is ever written.
    if (!m_hasItems.empty()) {
        if (m_hasItems.back())
            m_out.append(',');
        m_hasItems.back() = true;
    }
}

JsonWriter &JsonWriter::beginObject()
{
    beforeValue();
    m_out.append('{');
    m_hasItems.push_back(false);
    return *this;
}

JsonWriter &JsonWriter::endObject()
{
    // endObject and endArray skip beforeValue because a closing bracket never takes a comma; they
    // pop the flag that the matching begin pushed.
    m_out.append('}');
    m_hasItems.pop_back();
    return *this;
}

JsonWriter &JsonWriter::beginArray()
{
    beforeValue();
    m_out.append('[');
    m_hasItems.push_back(false);
    return *this;
}

JsonWriter &JsonWriter::endArray()
{
    m_out.append(']');
    m_hasItems.pop_back();
    return *this;
}

JsonWriter &JsonWriter::key(std::string_view name)
{
    beforeValue();
    m_out.append('"');
    appendEscaped(m_out, name);
    m_out.append("\":", 2);
    m_afterKey = true;
    return *this;
}

JsonWriter &JsonWriter::value(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return value(std::string_view(utf8.constData(), size_t(utf8.size())));
}

JsonWriter &JsonWriter::value(std::string_view utf8)
{
    beforeValue();
    m_out.append('"');
    appendEscaped(m_out, utf8);
    m_out.append('"');
    return *this;
}

JsonWriter &JsonWriter::value(bool flag)
{
    beforeValue();
    m_out.append(flag ? "true" : "false");
    return *this;
}

JsonWriter &JsonWriter::value(double number)
{
    beforeValue();
    appendDouble(m_out, number);
    return *this;
}

JsonWriter &JsonWriter::integer(qint64 number)
{
    beforeValue();
    // Written as a plain integer with no ".0", unlike value(double).
    m_out.append(QByteArray::number(number));
    return *this;
}

JsonWriter &JsonWriter::null()
{
    beforeValue();
    m_out.append("null", 4);
    return *this;
}

JsonWriter &JsonWriter::stringList(const QStringList &list)
{
    beginArray();
    for (const QString &item : list)
        value(item);
    return endArray();
}

JsonWriter &JsonWriter::optional(const std::optional<double> &number)
{
    // A null QString goes through the QString overload as null, while an empty but non-null
    // QString is written as "".
    return number ? value(*number) : null();
}

JsonWriter &JsonWriter::optional(const QString &textOrNull)
{
    return textOrNull.isNull() ? null() : value(textOrNull);
}

JsonWriter &JsonWriter::timestampMs(qint64 msSinceEpoch)
{
    beforeValue();
    // Zero and negative instants both become null, so appendTimestamp only ever receives positive
    // values.
    if (msSinceEpoch <= 0) {
        m_out.append("null", 4);
        return *this;
    }
    m_out.append('"');
    appendTimestamp(m_out, msSinceEpoch);
    m_out.append('"');
    return *this;
}

// The bytes are inserted unchecked; the comma logic treats them as exactly one value.
JsonWriter &JsonWriter::raw(const QByteArray &json)
{
    beforeValue();
    m_out.append(json);
    return *this;
}

QByteArray JsonWriter::take()
{
    QByteArray out;
    out.swap(m_out);
    // Clearing the stack and the key flag lets the same writer start a new document from scratch.
    m_hasItems.clear();
    m_afterKey = false;
    return out;
}

QByteArray JsonWriter::quoted(const QString &text)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    appendEscaped(out, std::string_view(utf8.constData(), size_t(utf8.size())));
    out.append('"');
    return out;
}

void JsonWriter::appendEscaped(QByteArray &out, std::string_view utf8)
{
    static const char hex[] = "0123456789abcdef";
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out.append("\\\"", 2);
            break;
        case '\\':
            out.append("\\\\", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        default:
            if (u < 0x20) {
                const char esc[] = { '\\', 'u', '0', '0', hex[u >> 4], hex[u & 0xf] };
                out.append(esc, 6);
            } else {
                out.append(c);
            }
        }
    }
}

void JsonWriter::appendDouble(QByteArray &out, double number)
{
    // NaN and infinities have no JSON form and are written as null.
    if (!std::isfinite(number)) {
        out.append("null", 4);
        return;
    }
    char buf[64];
    // std::to_chars without a precision gives the shortest text that reads back to the same
    // double.
    const auto result = std::to_chars(buf, buf + sizeof buf, number);
    const std::string_view text(buf, size_t(result.ptr - buf));
    out.append(text.data(), qsizetype(text.size()));
    // Example: 12.0 is formatted as "12" and becomes "12.0". "0.5" and "1e+21" already contain a
    // marker and are left as they are.
    if (text.find_first_of(".eE") == std::string_view::npos)
        out.append(".0", 2);
}

void JsonWriter::appendTimestamp(QByteArray &out, qint64 msSinceEpoch)
{
    const std::time_t seconds = std::time_t(msSinceEpoch / 1000);
    std::tm tm {};
    gmtime_r(&seconds, &tm);
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(msSinceEpoch % 1000));
    out.append(buf, n);
}

} // namespace devstack
