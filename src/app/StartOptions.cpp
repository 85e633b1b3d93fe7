/*
 * Reads the command line in two separate passes over the same list, both skipping argument 0.
 * InformationAskedFor looks only for a help or version request and returns the text to print.
 * Parse turns everything else into a CStartOptions and warns about what it does not know.
 */
#include "StartOptions.h"

#include <QtGlobal>

CStartOptions CStartOptions::Parse(const QStringList& arguments) {
    CStartOptions options;
    // Starting at 1 skips the program's own name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == "--simulate" || argument.startsWith("--simulate=")) {
            // The text after the first '=' names the kinds. "--simulate=mouse,,headset" gives
            // mouse and headset, because empty parts are dropped, and a bare "--simulate" gives
            // the keypad.
            const QString kinds = argument.section('=', 1);
            const QStringList named = kinds.split(',', Qt::SkipEmptyParts);
            // Each --simulate adds to the list; duplicates are removed once all arguments are
            // read.
            options.simulatedDevices << (named.isEmpty() ? QStringList{"keypad"} : named);
        } else if (argument == "--simulate-reset") {
            options.simulateReset = true;
        } else if (argument == "--screenshot" && i + 1 < arguments.size()) {
            options.screenshotFile = arguments[++i];
        } else if (argument == "--minimized") {
            options.minimized = true;
        } else {
            qWarning("Unknown argument ignored: %s", qPrintable(argument));
        }
    }
    options.simulatedDevices.removeDuplicates();
    return options;
}

std::optional<QString> CStartOptions::InformationAskedFor(const QStringList& arguments,
                                                          const QString& version) {
    // The first help or version flag wins, in argument order: "-h -v" prints the usage.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == "--version" || argument == "-v")
            return QStringLiteral("vorna-control-center %1\n").arg(version);
        if (argument == "--help" || argument == "-h") {
            return QStringLiteral(
                "Usage: vorna-control-center [--minimized] [--simulate[=KINDS]] "
                "[--simulate-reset]\n"
                "                            [--screenshot FILE]\n"
                "The control center of the VORNA PAD keypad, mice, mouse pads and headset.\n"
                "\n"
                "  --minimized          start hidden in the tray, as the session's autostart does\n"
                "  --simulate[=KINDS]   plug in simulated devices: keypad (the default),\n"
                "                       keypad-receiver, mouse, mouse-receiver, mousepad,\n"
                "                       headset, separated by commas; keypad:MODE starts the\n"
                "                       keypad in that lighting mode; they keep their memory\n"
                "                       between runs, as real devices do\n"
                "  --simulate-reset     the simulated devices start from their factory memory\n"
                "  --screenshot FILE    save a picture of the main window once shown, then end\n"
                "  -h, --help           show this text\n"
                "  -v, --version        show the program's version\n");
        }
    }
    // Neither request was found, so the program starts normally.
    return std::nullopt;
}
