// The answer of "/groups" as the user management service reads it (the body
// decoded as UTF-8 first, as the request does).
#include "src/usermanagement/usermanagement_parser.h"

using namespace vantra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString json = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const GroupList groups = GroupParser::parse(json);
    for (const Group &group : groups)
        (void)group.canonicalName.size();
    return 0;
}
