/*
 * Runs the ports command. It loads the COM port map from the profile store and joins it with the
 * serial devices found under the sysfs and devfs roots. Each joined line is written either as one
 * compact JSON object or as an escaped text row. All lines are gathered into one buffer and
 * written to standard output together. The option set and help text come from one builder shared
 * by parsing, usage and portsCommandLine, so they cannot drift apart.
 */
#include "app/PortsCommand.h"

#include "app/CommandStart.h"
#include "link/PortMap.h"
#include "link/SerialPorts.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

// The command line of `quorvel64 ports`.
struct PortsOptions
{
    // Built afresh on each call. Parse, usage and portsCommandLine all take it from here, so what
    // is accepted and what help describes stay the same.
    static CCommandLine commandLine()
    {
        CCommandLine line(QStringLiteral("ports"), {QStringLiteral("[--json] [--sysfs DIR] [--devfs DIR]")},
                          QStringLiteral("Lists the serial devices present (every ttyUSB, ttyACM, ttyS and "
                                         "the like with a driver behind\n"
                                         "it, and the stable names under /dev/serial/by-id) with what the "
                                         "system knows of them, and the\n"
                                         "COM numbers that the port map (Setup > Serial Ports) gives them; "
                                         "then the mapped devices that\n"
                                         "are not present. Files name serial ports by COM number; without an "
                                         "entry COM n is /dev/ttyS<n-1>."));
        line.addSwitch(
            QStringLiteral("json"),
            QStringLiteral("one JSON object per line: com (0: none), path, byId, driver, vendorId,\n"
                           "productId, manufacturer, product, serialNumber, description, present"));
        line.addOption(
            QStringLiteral("sysfs"), QStringLiteral("DIR"),
            QStringLiteral("read sysfs from DIR instead of /sys (another machine's copy, a test)"));
        line.addOption(QStringLiteral("devfs"), QStringLiteral("DIR"),
                       QStringLiteral("read the device names from DIR instead of /dev"));
        line.setEpilogue(
            QStringLiteral("Exit status: 0 listed (also when nothing is present), 2 bad command line."));
        return line;
    }
    static QString usage() { return commandLine().helpText(); }

    static bool parse(const QStringList& args, PortsOptions& out, QString& error)
    {
        CCommandLine line = commandLine();
        if (!line.parse(args, error))
            return false;
        // The helper receives the options themselves, whose help and version fields carry what was
        // asked.
        const bool helpOrVersion = line.answersHelpOrVersion(out);
        out.json = line.isSet(QStringLiteral("json"));
        if (line.isSet(QStringLiteral("sysfs")))
            out.sysRoot = line.value(QStringLiteral("sysfs"));
        if (line.isSet(QStringLiteral("devfs")))
            out.devRoot = line.value(QStringLiteral("devfs"));
        // A stray positional argument is refused, unless help or version was asked, in which case
        // it is let through.
        if (!line.positional().isEmpty() && !helpOrVersion) {
            error = QStringLiteral("unexpected argument %1 (see --help)").arg(line.positional().front());
            return false;
        }
        return true;
    }

    bool help = false;
    bool version = false;
    bool json = false;
    // Defaults are the live roots; --sysfs and --devfs replace them whole.
    QString sysRoot = QStringLiteral("/sys");
    QString devRoot = QStringLiteral("/dev");
};

// The keys are the ones listed in the --json help. com carries the line's port as it is, so an
// unmapped device gives 0 as that help says.
QJsonObject toJson(const CPortMap::Line& line)
{
    const CSerialDevice& d = line.device;
    return QJsonObject{
        {QStringLiteral("com"), line.port},
        {QStringLiteral("path"), d.path},
        {QStringLiteral("byId"), d.byId},
        {QStringLiteral("driver"), d.driver},
        {QStringLiteral("vendorId"), d.vendorId},
        {QStringLiteral("productId"), d.productId},
        {QStringLiteral("manufacturer"), d.manufacturer},
        {QStringLiteral("product"), d.product},
        {QStringLiteral("serialNumber"), d.serialNumber},
        {QStringLiteral("description"), line.description},
        {QStringLiteral("present"), line.present},
    };
}

QString toText(const CPortMap::Line& line)
{
    // Example: port 3 gives "COM3" padded on the right to five columns, and an unmapped device
    // gives "-" padded the same way, so the paths line up.
    const QString com = line.port > 0 ? QStringLiteral("COM%1").arg(line.port) : QStringLiteral("-");
    QString text = QStringLiteral("%1  %2").arg(com, -5).arg(line.device.path);
    if (!line.device.byId.isEmpty())
        text += QStringLiteral("  %1").arg(line.device.byId);
    if (!line.description.isEmpty())
        text += QStringLiteral("  %1").arg(line.description);
    // Mapped entries whose device is absent are still listed, marked at the end of their row.
    if (!line.present)
        text += QStringLiteral("  (not present)");
    // Names and descriptions come from USB devices: nothing of theirs reaches the terminal raw.
    return TerminalText::escaped(text);
}

} // namespace

int runPortsCommand(int argc, char* argv[])
{
    PortsOptions options;
    if (const std::optional<int> done = readCommandLine("ports", argc, argv, options))
        return *done;

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel64"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vorlant"));
    // The default profile store is located by the organization and application names, which is why
    // both are set just before.
    QSettings profile;
    CPortMap map;
    map.load(profile);
    // The present devices are joined with the map's entries, giving both present devices and
    // mapped ones that are missing.
    const QList<CPortMap::Line> lines = map.lines(CSerialPorts(options.sysRoot, options.devRoot).list());

    QByteArray out;
    for (const CPortMap::Line& line : lines) {
        if (options.json)
            out += QJsonDocument(toJson(line)).toJson(QJsonDocument::Compact);
        else
            out += toText(line).toLocal8Bit();
        out += '\n';
    }
    // In text mode an empty list prints a notice; in JSON mode nothing is printed, so a reader
    // sees zero objects.
    if (!options.json && lines.isEmpty())
        out = "no serial device found\n";
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return ExitCode::Success;
}

// The same builder the command itself uses, for callers that need the ports command's line or
// help.
CCommandLine portsCommandLine()
{
    return PortsOptions::commandLine();
}
