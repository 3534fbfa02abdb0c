// The payload of a local notification, as the tap handler reads it.
#include "src/notifications/notification_service.h"

using namespace vantra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString payload = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        if (auto notification = VantraNotification::_fromLocalNotification(payload))
            (void)notification->instance.size();
    } catch (const NotificationPayloadError &) {
        // The handler ends without a record.
    }
    return 0;
}
