// The account settings document as the account service reads it. A record
// that was read is written back and read again: from then on writing and
// reading must not change it any more.
#include "src/account/account_data_comparser.h"

#include <QByteArray>
#include <cstdlib>

using namespace vantra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<AccountSettings> settings = AccountSettingsParser::parseText(json);
    if (!settings)
        return 0;
    (void)settings->areaNames();
    const QByteArray written = AccountSettingsComposer::compose(*settings);
    std::optional<AccountSettings> reread = AccountSettingsParser::parseText(written);
    // What the composer writes, the parser must read.
    if (!reread)
        abort();
    const AccountSettings copy = reread->clone();
    if (!copy.sameContent(*reread)
        || AccountSettingsComposer::compose(*reread) != AccountSettingsComposer::compose(copy))
        abort();
    // Texts the JSON writer had to replace (lone surrogates) may differ once; not twice.
    std::optional<AccountSettings> third
        = AccountSettingsParser::parseText(AccountSettingsComposer::compose(*reread));
    if (!third || !third->sameContent(*reread))
        abort();
    return 0;
}
