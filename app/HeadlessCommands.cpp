/*
 * Holds the table of headless commands and derives from it everything that lists them: lookup by
 * name, the joined list of names, man pages and a bash completion script. Each entry pairs a name
 * with its run function, a one-line summary and a function that builds its CCommandLine. The man
 * pages and the completion therefore read the same option tables the commands parse with.
 * writeDocs writes the program's man page and one page per command under man1, then the completion
 * script, and stops at the first file that fails.
 */
#include "app/HeadlessCommands.h"

#include "app/AppOptions.h"
#include "app/DumpCommand.h"
#include "app/FindCommand.h"
#include "app/IdentCommand.h"
#include "app/PollCommand.h"
#include "app/PortsCommand.h"
#include "app/ScanCommand.h"
#include "app/ScriptCommand.h"
#include "app/WriteCommand.h"
#include "link/DisplayFormats.h"
#include "link/LinkKinds.h"
#include "scan/PollOptions.h"
#include "script/ScriptOptions.h"
#include "write/WriteOptions.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <array>

namespace {

// This order is the order of the names list, of the main page's see-also list and of the
// completion's command words.
const std::array<HeadlessCommand, 8> kCommands = {{
    {"poll", runPollCommand, "poll a block and print it as a scan window shows it",
     CPollOptions::commandLine},
    {"write", runWriteCommand, "write coils or registers, a mask write or a raw command",
     CWriteOptions::commandLine},
    {"find", runFindCommand, "find where a value appears in a register block", CFindOptions::commandLine},
    {"scan", runScanCommand, "find the slaves on a connection, or sweep one slave's register map",
     CScanOptions::commandLine},
    {"ident", runIdentCommand, "read what a slave tells of itself (device identification, slave id)",
     CIdentOptions::commandLine},
    {"script", runScriptCommand, "run a CSV test script", CScriptOptions::commandLine},
    {"dump", runDumpCommand, "print a document, settings, configuration or pattern file as JSON",
     dumpCommandLine},
    {"ports", runPortsCommand, "list the serial devices present and their COM numbers", portsCommandLine},
}};

} // namespace

namespace HeadlessCommands {

std::span<const HeadlessCommand> all()
{
    return kCommands;
}

const HeadlessCommand* find(const QString& name)
{
    // The match is exact and case-sensitive; nullptr for an unknown name, which manPage turns into
    // an empty string.
    for (const HeadlessCommand& c : kCommands) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

QString names()
{
    QStringList list;
    for (const HeadlessCommand& c : kCommands)
        list << QLatin1String(c.name);
    return list.join(QStringLiteral(", "));
}

QString manPage(const QString& command)
{
    QStringList pages;
    for (const HeadlessCommand& c : kCommands)
        pages << QStringLiteral("quorvel64-") + QLatin1String(c.name);
    // An empty command gives the program's own page, whose see-also list names every page
    // quorvel64-NAME; each command's page refers back to quorvel64.
    if (command.isEmpty())
        return CAppOptions::commandLine().manPage(
            QStringLiteral("a Modbus master with scan windows, forms and "
                           "headless commands"),
            pages);
    const HeadlessCommand* c = find(command);
    if (!c)
        return QString();
    return c->commandLine().manPage(QLatin1String(c->summary), {QStringLiteral("quorvel64")});
}

namespace {

// The words of a shell list, one space apart (every word here is plain: no quoting needed).
QString words(const QStringList& list)
{
    return list.join(QLatin1Char(' '));
}

QStringList optionWords(const CCommandLine& line, bool withValue)
{
    QStringList out;
    for (const CCommandLine::Option& o : line.options()) {
        // isEmpty() != withValue keeps options that have a value name when withValue is true and
        // those without one when it is false.
        if (o.valueName.isEmpty() != withValue)
            out << QStringLiteral("--") + o.name;
    }
    // --help and --version are added only to the list of options without a value.
    if (!withValue)
        out << QStringLiteral("--help") << QStringLiteral("--version");
    return out;
}

// The shell case of one command: its options, which of them take a value, and what each value may be
// (from the value's name: FILE, CODE, CONNECTION, or alternatives "a|b").
QString commandCase(const QString& pattern, const CCommandLine& line)
{
    QString values;
    for (const CCommandLine::Option& o : line.options()) {
        QString choices;
        // Value names map to completion hints: file names for FILE and CONFIG, the format list for
        // CODE, and the link schemes for CONNECTION. A name such as "a|b" with no space offers its
        // alternatives, giving choices="a b". An option whose value name fits none of these gets
        // no case line, so nothing is offered after it.
        if (o.valueName == QLatin1String("FILE") || o.valueName == QLatin1String("CONFIG"))
            choices = QStringLiteral("files=1");
        else if (o.valueName == QLatin1String("CODE"))
            choices = QStringLiteral("choices=\"$formats\"");
        else if (o.valueName == QLatin1String("CONNECTION"))
            choices = QStringLiteral("choices=\"$schemes\"");
        else if (o.valueName.contains(QLatin1Char('|')) && !o.valueName.contains(QLatin1Char(' ')))
            choices = QStringLiteral("choices=\"%1\"")
                          .arg(o.valueName.split(QLatin1Char('|')).join(QLatin1Char(' ')));
        if (!choices.isEmpty())
            values += QStringLiteral("        --%1) %2 ;;\n").arg(o.name, choices);
    }
    // The case sets opts to every option, valued to those that take a value, and adds a nested
    // case on $prev that sets files or choices for the option just typed. Example: if dump's table
    // held only --kind, with value name KIND, opts would be "--help --version --kind" and valued
    // "--kind", with no nested line.
    return QStringLiteral("    %1)\n        opts=\"%2\"\n        valued=\"%3\"\n        case \"$prev\" in\n%4"
                          "        esac\n        ;;\n")
        .arg(pattern, words(optionWords(line, false) + optionWords(line, true)),
             words(optionWords(line, true)), values);
}

} // namespace

QString bashCompletion()
{
    QStringList commands;
    QString cases;
    for (const HeadlessCommand& c : kCommands) {
        commands << QLatin1String(c.name);
        cases += commandCase(QLatin1String(c.name), c.commandLine());
    }
    // The * case applies when no command is recognised and offers the program's own options.
    cases += commandCase(QStringLiteral("*"), CAppOptions::commandLine());
    QStringList formats;
    // Each format's alias, where it has one, is offered next to its name.
    for (const DisplayFormat::Info& f : DisplayFormat::kFormats) {
        formats << QLatin1String(f.name);
        if (f.alias)
            formats << QLatin1String(f.alias);
    }
    QStringList schemes;
    QStringList devices;
    for (const LinkScheme& s : LinkKinds::schemes()) {
        schemes << QLatin1String(s.prefix);
        // Schemes whose operand is DEVICE also go into devices; after such a prefix the script
        // completes serial device paths.
        if (QLatin1String(s.operand) == QLatin1String("DEVICE"))
            devices << QLatin1String(s.prefix);
    }

    // After a valued option the script completes files or choices, and after a dash the options.
    // Otherwise it completes device paths after a device scheme; failing that, command names
    // (first word only), schemes and, for no command, script or dump, file names. The @NAME@
    // placeholders are filled below.
    QString text = QStringLiteral(R"(# bash completion for quorvel64, made from its command-line tables.
_quorvel64()
{
    local commands="@COMMANDS@"
    local formats="@FORMATS@"
    local schemes="@SCHEMES@"
    local devices="@DEVICES@"
    local opts="" valued="" command="" choices="" files=""
    # The words as typed: bash splits "rtu:/dev/ttyS0" at its colon.
    local line="${COMP_LINE:0:COMP_POINT}"
    local cur="${line##*[[:space:]]}"
    line="${line%"$cur"}"
    line="${line%"${line##*[![:space:]]}"}"
    local prev="${line##*[[:space:]]}"
    if [[ $COMP_CWORD -gt 1 && " $commands " == *" ${COMP_WORDS[1]} "* ]]; then
        command="${COMP_WORDS[1]}"
    fi
    case "$command" in
@CASES@    esac
    local candidates=()
    if [[ -n $prev && " $valued " == *" $prev "* ]]; then
        [[ -n $files ]] && candidates=($(compgen -f -- "$cur"))
        [[ -n $choices ]] && candidates=($(compgen -W "$choices" -- "$cur"))
    elif [[ $cur == -* ]]; then
        candidates=($(compgen -W "$opts" -- "$cur"))
    else
        local scheme device
        for scheme in $devices; do
            if [[ $cur == "$scheme"* ]]; then
                if [[ -z ${cur#"$scheme"} ]]; then
                    for device in /dev/tty[A-Z]* /dev/serial/by-id/* /dev/pts/[0-9]*; do
                        [[ -e $device ]] && candidates+=("$scheme$device")
                    done
                else
                    for device in $(compgen -f -- "${cur#"$scheme"}"); do candidates+=("$scheme$device"); done
                fi
            fi
        done
        if [[ ${#candidates[@]} -eq 0 ]]; then
            [[ -z $command && $COMP_CWORD -eq 1 ]] && candidates=($(compgen -W "$commands" -- "$cur"))
            candidates+=($(compgen -W "$schemes" -- "$cur"))
            case "$command" in "" | script | dump) candidates+=($(compgen -f -- "$cur")) ;; esac
        fi
    fi
    # Bash replaces only the part after the last colon.
    local head=""
    [[ $cur == *:* ]] && head="${cur%"${cur##*:}"}"
    COMPREPLY=()
    local c
    for c in "${candidates[@]}"; do COMPREPLY+=("${c#"$head"}"); done
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *[:/] ]] && compopt -o nospace 2>/dev/null
    return 0
}
complete -F _quorvel64 quorvel64
)");
    text.replace(QStringLiteral("@COMMANDS@"), words(commands));
    text.replace(QStringLiteral("@FORMATS@"), words(formats));
    text.replace(QStringLiteral("@SCHEMES@"), words(schemes));
    text.replace(QStringLiteral("@DEVICES@"), words(devices));
    text.replace(QStringLiteral("@CASES@"), cases);
    return text;
}

bool writeDocs(const QString& dir, QString& error)
{
    const auto write = [&](const QString& path, const QString& text) {
        QFile f(path);
        // Writes the UTF-8 bytes and counts a short write or a failed flush as failure; the error
        // names the path and QFile's reason.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(text.toUtf8()) != text.toUtf8().size() || !f.flush()) {
            error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
            return false;
        }
        return true;
    };
    const QString man = dir + QStringLiteral("/man1");
    // mkpath also creates dir when it is missing; man pages go under man1 and the completion
    // script goes directly into dir.
    if (!QDir().mkpath(man)) {
        error = QStringLiteral("cannot create %1").arg(man);
        return false;
    }
    if (!write(man + QStringLiteral("/quorvel64.1"), manPage(QString())))
        return false;
    for (const HeadlessCommand& c : kCommands) {
        if (!write(man + QStringLiteral("/quorvel64-%1.1").arg(QLatin1String(c.name)),
                   manPage(QLatin1String(c.name))))
            return false;
    }
    // The completion script is written last, only after every man page was written.
    return write(dir + QStringLiteral("/bash-completion"), bashCompletion());
}

} // namespace HeadlessCommands
