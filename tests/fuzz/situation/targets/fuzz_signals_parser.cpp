// A signals document read for every factor class, each list sorted as the
// service sorts it.
#include "src/situation/factor_signal_data_parser.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace vantra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // A non-array document is wrapped as one element; for an invalid document object() gives an
    // empty object, so the parser still runs.
    const QJsonArray items = document.isArray() ? document.array() : QJsonArray { document.object() };
    for (FactorClass factorClass :
        { FactorClass::factorGroup, FactorClass::event, FactorClass::measurement, FactorClass::state }) {
        FactorSignalDataList list
            = FactorSignalDataParser::parseList(factorClass, items).value_or(FactorSignalDataList());
        sortSignals(list);
        // Compares each neighbouring pair after sorting; lists of zero or one entry skip the loop.
        for (qsizetype i = 1; i < list.size(); ++i)
            (void)list[i]->equals(*list[i - 1]);
    }
    return 0;
}
