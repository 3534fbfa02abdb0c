#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantra::userpool {

// Where the client keeps its token entries. Writes are started, not awaited;
// a later read sees them.
class CognitoStorage {
public:
    virtual ~CognitoStorage() = default;
    virtual QCoro::Task<std::optional<QString>> getItem(QString key) = 0;
    virtual void setItem(QString key, QString value) = 0;
    virtual void removeItem(QString key) = 0;
};

} // namespace vantra::userpool
