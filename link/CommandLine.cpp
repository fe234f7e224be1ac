/*
 * Builds each command's option table and hands it to QCommandLineParser only when parse runs, so
 * every option must be added before parse, and isSet, value and number are read after it.
 * Arguments that look like negative numbers get a marker before parsing, and value, values and
 * positional all strip it again, so callers see the text as typed. The same option list, with help
 * and version added at the end, produces both the plain help text and the roff manual page.
 */
#include "link/CommandLine.h"

#include "link/LinkKinds.h"

#include <QRegularExpression>

#ifndef QV_VERSION
#define QV_VERSION "0"
#endif

namespace {

// QCommandLineParser reads "-12" as the short options 1 and 2. A value or positional argument that
// starts like a negative number is marked before parsing and unmarked when it is read back.
const QChar kNumberMark(0x1);

// True for "-12" or "-.5"; "-", "-x" and "--base" are not matched, so real options still parse as
// options.
bool looksNegative(const QString& arg)
{
    return arg.size() >= 2 && arg[0] == QLatin1Char('-') && (arg[1].isDigit() || arg[1] == QLatin1Char('.'));
}

// Removes only one leading mark; text that was never marked comes back unchanged.
QString unmark(QString text)
{
    if (text.startsWith(kNumberMark))
        text.remove(0, 1);
    return text;
}

// A one-letter name gets one dash ("h" gives "-h") and a longer one gets two ("slave" gives
// "--slave"), as the help and error texts show them.
QString dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

constexpr int kOptionColumn = 19;

// Text as roff reads it literally: backslashes and dashes escaped, no line taken for a request.
QString roff(const QString& text)
{
    QString out = text;
    // Backslashes are escaped before dashes; in the other order, the backslash of each "\-" would
    // itself become "\e".
    out.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    out.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    QStringList lines = out.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // roff would take a line starting with a dot or an apostrophe as a request; the zero-width
        // "\&" in front prevents that.
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
            line.prepend(QStringLiteral("\\&"));
    }
    return lines.join(QLatin1Char('\n'));
}

// Lines kept as they are, one after the other.
QString roffLines(const QString& text)
{
    QString out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Without .br between them, the formatter would join the lines into one filled line.
        if (i > 0)
            out += QStringLiteral(".br\n");
        out += roff(lines[i]) + QLatin1Char('\n');
    }
    return out;
}

// Paragraphs (parted by empty lines) that the formatter fills.
QString roffParagraphs(const QString& text)
{
    QString out;
    const QStringList paragraphs = text.split(QStringLiteral("\n\n"));
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            out += QStringLiteral(".PP\n");
        // Each paragraph is trimmed so its stray edge newlines do not become blank roff lines; .PP
        // starts every paragraph after the first.
        out += roff(paragraphs[i].trimmed()) + QLatin1Char('\n');
    }
    return out;
}

} // namespace

CCommandLine::CCommandLine(QString command, QStringList usage, QString description)
    : m_command(std::move(command)), m_usage(std::move(usage)), m_description(std::move(description))
{
    // Compacted short options make "-ab" mean -a -b, which is also why "-12" has to be marked.
    m_parser->setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    m_parser->setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
}

void CCommandLine::addOption(const QString& name, const QString& valueName, const QString& help)
{
    m_options.append({name, valueName, help});
}

void CCommandLine::addSwitch(const QString& name, const QString& help)
{
    m_options.append({name, QString(), help});
}

bool CCommandLine::parse(const QStringList& arguments, QString& error)
{
    // The parser's table is built here from every option added so far, together with help and
    // version.
    QList<QCommandLineOption> table;
    for (const Option& o : std::as_const(m_options)) {
        if (o.valueName.isEmpty())
            table.append(QCommandLineOption(o.name));
        else
            table.append(QCommandLineOption(o.name, QString(), o.valueName));
    }
    // -h and --help are a single option, so either one sets help.
    table.append(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    table.append(QCommandLineOption(QStringLiteral("version")));
    m_parser->addOptions(table);

    // The parser treats the first entry as the program name, so a placeholder goes first and every
    // real argument gets parsed.
    QStringList args{QStringLiteral("quorvel64")};
    for (const QString& a : arguments)
        args.append(looksNegative(a) ? kNumberMark + a : a);
    const bool parsed = m_parser->parse(args);
    // --help and --version win over everything else on the line, errors included.
    m_help = m_parser->isSet(QStringLiteral("help"));
    m_version = !m_help && m_parser->isSet(QStringLiteral("version"));
    if (m_help || m_version)
        return true;
    if (parsed)
        return true;

    // Only the first unknown option is reported, for example "unknown option "--slav"".
    const QStringList unknown = m_parser->unknownOptionNames();
    if (!unknown.isEmpty()) {
        error = QStringLiteral("unknown option \"%1\"").arg(dashed(unknown.front()));
        return false;
    }
    // The parser's own messages for a missing or unexpected value are matched and reworded; any
    // other message is passed on unchanged.
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.+)'\\.$"));
    static const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '(.+)'\\.$"));
    const QString text = m_parser->errorText();
    if (const QRegularExpressionMatch m = missing.match(text); m.hasMatch())
        error = QStringLiteral("%1 needs a value").arg(m.captured(1));
    else if (const QRegularExpressionMatch m = unexpected.match(text); m.hasMatch())
        error = QStringLiteral("%1 takes no value").arg(m.captured(1).section(QLatin1Char('='), 0, 0));
    else
        error = text;
    return false;
}

bool CCommandLine::isSet(const QString& name) const
{
    return m_parser->isSet(name);
}

QString CCommandLine::value(const QString& name) const
{
    // Unmarked, so a value typed as "-5" comes back as "-5".
    return unmark(m_parser->value(name));
}

QStringList CCommandLine::values(const QString& name) const
{
    QStringList out;
    for (const QString& v : m_parser->values(name))
        out.append(unmark(v));
    return out;
}

QStringList CCommandLine::positional() const
{
    QStringList out;
    for (const QString& v : m_parser->positionalArguments())
        out.append(unmark(v));
    return out;
}

bool CCommandLine::number(const QString& name, qint64 low, qint64 high, const QString& what, qint64& out,
                          QString& error) const
{
    // Reads the unmarked value in base 10 and refuses text that does not convert or falls outside
    // [low, high]. For example, --slave 300 with a high of 255 gives "--slave must be 1 to 255,
    // not "300"". In base 10, "0x10" is refused and "010" reads as ten.
    const QString text = value(name);
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (!ok || v < low || v > high) {
        error = QStringLiteral("%1 must be %2, not \"%3\"").arg(dashed(name), what, text);
        return false;
    }
    out = v;
    return true;
}

void CCommandLine::addAddressOptions(const QString& what)
{
    addOption(QStringLiteral("address"), QStringLiteral("A"),
              QStringLiteral("%1, 1 to 65536 (40001 is holding register address 1);\n"
                             "with --base 0, 0 to 65535 as on the wire")
                  .arg(what));
    addOption(QStringLiteral("base"), QStringLiteral("0|1"),
              QStringLiteral("1 (default): addresses from 1, labels 40001-style; 0: addresses and labels\n"
                             "as the protocol counts them, from 0"));
}

bool CCommandLine::protocolAddresses() const
{
    // Only a --base whose trimmed text is exactly "0" counts; address() refuses other bad values
    // such as "2" on its own.
    return isSet(QStringLiteral("base")) && value(QStringLiteral("base")).trimmed() == QLatin1String("0");
}

bool CCommandLine::address(qint64& out, QString& error) const
{
    // --base is checked even when --address is absent, so a bad base is refused whenever it is
    // given.
    if (isSet(QStringLiteral("base"))) {
        qint64 base = 1;
        if (!number(QStringLiteral("base"), 0, 1, QStringLiteral("0 or 1"), base, error))
            return false;
    }
    if (!isSet(QStringLiteral("address")))
        return true;
    const bool fromZero = protocolAddresses();
    qint64 n = 0;
    // With --base 0 the accepted range is 0 to 65535 and one is added afterwards: --address 0
    // gives 1 and 65535 gives 65536. With base 1, 1 to 65536 is taken as it is.
    if (!number(QStringLiteral("address"), fromZero ? 0 : 1, fromZero ? 65535 : 65536,
                fromZero ? QStringLiteral("0 to 65535 with --base 0") : QStringLiteral("1 to 65536"), n,
                error))
        return false;
    out = fromZero ? n + 1 : n;
    return true;
}

QString CCommandLine::helpText() const
{
    QString text;
    const QString program =
        m_command.isEmpty() ? QStringLiteral("quorvel64") : QStringLiteral("quorvel64 ") + m_command;
    // The first synopsis line starts with "Usage: " and later lines with seven spaces, so the
    // program names line up.
    for (int i = 0; i < m_usage.size(); ++i)
        text += (i == 0 ? QStringLiteral("Usage: ") : QStringLiteral("       ")) + program +
                QLatin1Char(' ') + m_usage[i] + QLatin1Char('\n');
    text += QLatin1Char('\n') + m_description + QLatin1Char('\n');
    if (m_connections)
        text += QLatin1Char('\n') + LinkKinds::connectionHelp();
    text += QStringLiteral("\nOptions:\n");
    // help and version are added to a copy, so every command lists them last without storing them
    // in m_options.
    QList<Option> all = m_options;
    all.append({QStringLiteral("help"), QString(), QStringLiteral("show this text")});
    all.append({QStringLiteral("version"), QString(), QStringLiteral("show the version")});
    for (const Option& o : std::as_const(all)) {
        QString head = QStringLiteral("  ") + dashed(o.name);
        if (!o.valueName.isEmpty())
            head += QLatin1Char(' ') + o.valueName;
        const QStringList lines = o.help.split(QLatin1Char('\n'));
        const QString indent(kOptionColumn + 2, QLatin1Char(' '));
        // A head wider than the column, such as a long name with a value name, gets a line of its
        // own, and all of its help lines go below it, indented.
        if (head.size() > kOptionColumn) {
            text += head + QLatin1Char('\n');
            for (const QString& line : lines)
                text += indent + line + QLatin1Char('\n');
            continue;
        }
        // Otherwise the head is padded to the column plus two spaces, and the first help line
        // follows on the same line; later help lines get the same indent.
        text += head.leftJustified(kOptionColumn + 2) + lines.front() + QLatin1Char('\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            text += indent + lines[i] + QLatin1Char('\n');
    }
    if (!m_epilogue.isEmpty())
        text += QLatin1Char('\n') + m_epilogue + QLatin1Char('\n');
    return text;
}

QString CCommandLine::manPage(const QString& summary, const QStringList& seeAlso) const
{
    const QString page =
        m_command.isEmpty() ? QStringLiteral("quorvel64") : QStringLiteral("quorvel64-") + m_command;
    const QString program =
        m_command.isEmpty() ? QStringLiteral("quorvel64") : QStringLiteral("quorvel64 ") + m_command;
    QString text;
    text +=
        QStringLiteral(".TH %1 1 \"\" \"quorvel64 %2\" \"User Commands\"\n").arg(page.toUpper(), version());
    text += QStringLiteral(".SH NAME\n%1 \\- %2\n").arg(roff(page), roff(summary));
    text += QStringLiteral(".SH SYNOPSIS\n");
    for (qsizetype i = 0; i < m_usage.size(); ++i) {
        if (i > 0)
            text += QStringLiteral(".br\n");
        text += QStringLiteral(".B %1\n%2\n").arg(roff(program), roff(m_usage[i]));
    }
    text += QStringLiteral(".SH DESCRIPTION\n") + roffParagraphs(m_description);
    if (m_connections)
        text += QStringLiteral(".SH CONNECTIONS\n.nf\n") + roff(LinkKinds::connectionHelp().trimmed()) +
                QStringLiteral("\n.fi\n");
    text += QStringLiteral(".SH OPTIONS\n");
    QList<Option> all = m_options;
    all.append({QStringLiteral("help"), QString(), QStringLiteral("show the usage text")});
    all.append({QStringLiteral("version"), QString(), QStringLiteral("show the version")});
    for (const Option& o : std::as_const(all)) {
        // .TP makes the option line the tag and the help, broken by roffLines, the indented body
        // under it.
        text += QStringLiteral(".TP\n.B %1").arg(roff(dashed(o.name)));
        if (!o.valueName.isEmpty())
            text += QStringLiteral(" \" %1\"").arg(roff(o.valueName));
        text += QLatin1Char('\n') + roffLines(o.help);
    }
    if (!m_epilogue.isEmpty())
        text += QStringLiteral(".SH NOTES\n") + roffParagraphs(m_epilogue);
    if (!seeAlso.isEmpty()) {
        QStringList refs;
        for (const QString& s : seeAlso)
            refs << QStringLiteral(".BR %1 (1)").arg(roff(s));
        text += QStringLiteral(".SH SEE ALSO\n") + refs.join(QStringLiteral(",\n")) + QLatin1Char('\n');
    }
    return text;
}

QString CCommandLine::version()
{
    return QStringLiteral(QV_VERSION);
}

QString CCommandLine::versionText()
{
    return QStringLiteral("quorvel64 ") + version() + QLatin1Char('\n');
}
