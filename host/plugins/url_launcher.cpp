/*
 * Hands only valid http, https and mailto addresses to the desktop's default handler; launch
 * refuses whatever canLaunch rejects.
 */
#include "url_launcher.h"

#include <QDesktopServices>

bool DesktopUrlLauncher::canLaunch(const QUrl &url)
{
    // Only web and mail addresses leave the program.
    const QString scheme = url.scheme().toLower();
    return url.isValid()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http")
            || scheme == QLatin1String("mailto"));
}

bool DesktopUrlLauncher::launch(const QUrl &url)
{
    return canLaunch(url) && QDesktopServices::openUrl(url);
}
