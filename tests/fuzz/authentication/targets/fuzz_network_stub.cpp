// The pool client's constructor configures its network client through the
// process-wide proxy hook; the answer reading under test never builds one.
#include "src/requests/simple_requests.h"

#include <cstdlib>

namespace vantra {

const ProxyOverrides &ProxyOverrides::global()
{
    abort();
}

void ProxyOverrides::configure(QNetworkAccessManager *) const
{
    abort();
}

} // namespace vantra
