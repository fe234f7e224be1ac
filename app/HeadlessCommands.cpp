#include "app/HeadlessCommands.h"

#include "app/DumpCommand.h"
#include "app/FindCommand.h"
#include "app/PollCommand.h"
#include "app/PortsCommand.h"
#include "app/ScriptCommand.h"
#include "app/WriteCommand.h"

#include <QStringList>

#include <array>

namespace {

const std::array<HeadlessCommand, 6> kCommands = {{
    {"poll", runPollCommand, "poll a block and print it as a scan window shows it"},
    {"write", runWriteCommand, "write coils or registers, a mask write or a raw command"},
    {"find", runFindCommand, "find where a value appears in a register block"},
    {"script", runScriptCommand, "run a CSV test script"},
    {"dump", runDumpCommand, "print a document, settings, configuration or pattern file as JSON"},
    {"ports", runPortsCommand, "list the serial devices present and their COM numbers"},
}};

} // namespace

namespace HeadlessCommands {

std::span<const HeadlessCommand> all()
{
    return kCommands;
}

const HeadlessCommand* find(const QString& name)
{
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

} // namespace HeadlessCommands
