/*
 * Handles the host's own options before any display is set up. parse scans the arguments and
 * reports whether to exit, with which code, and with which text for stdout or stderr.
 */
#include "command_line.h"

namespace {

// Printed unchanged for -h and --help.
const char *const kHelp = R"(Usage: vantra [OPTION]...
Shows the situation board of a Vantra instance. A second start shows the
window of the running one.

Options:
  -h, --help     show this help and exit
  -v, --version  show the version and exit

Developer settings (environment variables):
  VANTRA_INSTANCE_URL             replaces the default instance URL while no
                                  instance is stored
  VANTRA_EXTRA_CA_FILE            one more trusted CA certificate (PEM file)
  VANTRA_IDP_ENDPOINT             replaces the identity-pool endpoint derived
                                  from the region
  VANTRA_GEOCODER_URL             replaces the geocoding service's base address
  VANTRA_EXIT_AFTER_FIRST_FRAME=1 logs the time to the first frame, then exits
)";

} // namespace

QString HostCommandLine::versionText()
{
    return QStringLiteral("Vantra %1 (Build %2)")
        .arg(QStringLiteral(VANTRA_VERSION), QStringLiteral(VANTRA_BUILD_NUMBER));
}

// Skips the program name and stops at "--". The first of --version, --help or an unknown dash word
// decides; words without a leading dash, and a lone "-", are passed over.
HostCommandLine HostCommandLine::parse(const QStringList &arguments)
{
    HostCommandLine line;
    for (const QString &word : arguments.mid(1)) {
        if (word == QLatin1String("--"))
            break;
        if (word == QLatin1String("--version") || word == QLatin1String("-v")) {
            line.exit = true;
            line.output = versionText() + QLatin1Char('\n');
            return line;
        }
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            line.exit = true;
            line.output = QString::fromUtf8(kHelp);
            return line;
        }
        if (word.startsWith(QLatin1Char('-')) && word.size() > 1) {
            line.exit = true;
            // Exit code 2 for an unknown option; help and version leave it at 0.
            line.exitCode = 2;
            line.error = QStringLiteral("vantra: unknown option '%1'\nTry 'vantra --help' for the options.\n")
                             .arg(word);
            return line;
        }
    }
    return line;
}
