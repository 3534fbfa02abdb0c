// An outline document as the map info provider loads it: every entry is read
// twice (the second reading comes from the outline cache), and its plain
// outline is read for the geometry handed out (and only for that).
#include "src/situation/outline_document.h"

#include <cstdlib>

using namespace vantra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::shared_ptr<OutlineDocument> document;
    try {
        document = OutlineDocument::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const GeoInformationError &) {
        return 0;
    }
    const QStringList keys = document->keys();
    if (keys.size() != document->size())
        abort();
    for (const QString &key : keys) {
        if (!document->contains(key))
            abort();
        try {
            const OutlineDocument::Entry first = document->entry(key);
            const OutlineDocument::Entry second = document->entry(key);
            if (first.geometry != second.geometry)
                abort();
            const auto outline = document->outline(key, first.geometry);
            if (outline != document->outline(key, second.geometry))
                abort();
            if (!first.geometry.isEmpty() && document->outline(key, QJsonObject()))
                abort();
            const auto fresh = document->read(key);
            if (bool(fresh) != bool(outline) || (fresh && fresh->polygons.size() != outline->polygons.size()))
                abort();
        } catch (const GeoInformationError &) {
        }
    }
    try {
        (void)document->entry(QStringLiteral("no such key"));
    } catch (const GeoInformationError &) {
    }
    return 0;
}
