/*
 * Turns a QJsonParseError into a fixed English phrase followed by the offset at which parsing
 * stopped, so log lines read the same whatever the program's language. Every error code of the
 * enum has its own case.
 */
#include "json_error_text.h"

namespace vantra {

QString jsonParseErrorText(const QJsonParseError &error)
{
    // Remains the text when error.error holds a value that none of the cases names.
    const char *text = "unknown error";
    switch (error.error) {
    case QJsonParseError::NoError:
        text = "no error occurred";
        break;
    case QJsonParseError::UnterminatedObject:
        text = "unterminated object";
        break;
    case QJsonParseError::MissingNameSeparator:
        text = "missing name separator";
        break;
    case QJsonParseError::UnterminatedArray:
        text = "unterminated array";
        break;
    case QJsonParseError::MissingValueSeparator:
        text = "missing value separator";
        break;
    case QJsonParseError::IllegalValue:
        text = "illegal value";
        break;
    case QJsonParseError::TerminationByNumber:
        text = "invalid termination by number";
        break;
    case QJsonParseError::IllegalNumber:
        text = "illegal number";
        break;
    case QJsonParseError::IllegalEscapeSequence:
        text = "invalid escape sequence";
        break;
    case QJsonParseError::IllegalUTF8String:
        text = "invalid UTF8 string";
        break;
    case QJsonParseError::UnterminatedString:
        text = "unterminated string";
        break;
    case QJsonParseError::MissingObject:
        text = "object is missing after a comma";
        break;
    case QJsonParseError::DeepNesting:
        text = "too deeply nested document";
        break;
    case QJsonParseError::DocumentTooLarge:
        text = "too large document";
        break;
    case QJsonParseError::GarbageAtEnd:
        text = "garbage at the end of the document";
        break;
    }
    // Example: an IllegalValue error at offset 17 gives "illegal value at offset 17". fromLatin1
    // is enough because every phrase above is plain ASCII.
    return QString::fromLatin1(text) + QStringLiteral(" at offset %1").arg(error.offset);
}

} // namespace vantra
