// One factor document with its subtree: parse, then merge a second reading
// into the first (as a refresh does) and read it back.
#include "src/situation/situation_data_parser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace vantra;

namespace {
void walk(const SituationData &record, int depth)
{
    (void)record.getStatusLabel(true);
    (void)record.hasPotentialOutdatedChildren();
    if (depth > 64)
        return;
    for (const Factor *child : record.factors())
        walk(*child, depth + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QJsonValue root = document.isObject() ? QJsonValue(document.object())
        : document.isArray()                    ? QJsonValue(document.array())
                                                : QJsonValue();
    std::unique_ptr<Factor> first = FactorParser::parse(root);
    std::unique_ptr<Factor> second = FactorParser::parse(root);
    if (first && second) {
        first->updateFrom(*second);
        walk(*first, 0);
    }
    return 0;
}
