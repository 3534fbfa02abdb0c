// The answer of "/groups/<group>/users" as the user management service reads
// it; the addresses are then sorted as a list of texts.
#include "src/usermanagement/usermanagement_parser.h"

using namespace vantra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString json = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList members = GroupMemberParser::parse(json);
    members.sort();
    return 0;
}
