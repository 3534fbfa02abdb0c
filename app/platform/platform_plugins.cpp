/*
 * Keeps one process-wide plug-in registry, created on first use.
 */
#include "platform_plugins.h"

namespace vantra::platform {

PlatformPlugins &PlatformPlugins::instance()
{
    static PlatformPlugins plugins;
    return plugins;
}

} // namespace vantra::platform
