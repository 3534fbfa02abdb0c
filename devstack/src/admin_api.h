// The admin endpoint below /_admin on the loopback listener: faults, counters, clock, reset,
// situation overrides, and the identity pool's own admin paths below /_admin/idp/.
#pragma once

#include "http_server.h"

namespace devstack {

class DevStack;

class AdminApi {
public:
    explicit AdminApi(DevStack *stack);
    HttpReply handle(const HttpRequest &request);

private:
    HttpReply faults(const HttpRequest &request, const QStringList &rest);
    HttpReply clock(const HttpRequest &request);
    HttpReply situation(const HttpRequest &request);
    HttpReply status() const;

    DevStack *m_stack;
};

} // namespace devstack
