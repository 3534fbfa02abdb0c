// Stand-in for the public geocoding search: a handful of free-text names with a centre, a rough
// outline and the kind of place, answered in the public service's result shape; "[]" otherwise.
#pragma once

#include "http_server.h"

namespace devstack {

class Geocoder {
public:
    // GET /search.php?q=...&polygon_geojson=1&format=json&polygon_threshold=...
    HttpReply search(const HttpRequest &request) const;
};

} // namespace devstack
