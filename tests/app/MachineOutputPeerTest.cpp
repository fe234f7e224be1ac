// The machine-readable output of `quorvel64 poll`, `write` and `find` (JSON Lines and CSV) against
// pymodbus slaves that answer, refuse with an exception and stop answering, read back with a JSON
// parser and a CSV reader.
#include "link/ModbusTypes.h"
#include "peers/PymodbusSlave.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <bit>
#include <functional>

namespace {

// Result of one run of the binary. exitCode stays -1 when the run does not finish within the wait
// or ends abnormally, so it never matches the 0, 1 or 4 that the cases expect.
struct CommandRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the built binary with the given arguments and blocks for up to 60 s. Both streams are
// read only after the process has finished. On a timeout it returns the default run, with no
// output and exit code -1.
CommandRun runCommand(const QStringList& args)
{
    QProcess process; // killed by its destructor should a test fail half-way
    process.start(QStringLiteral(QV_BINARY_DIR "/app/quorvel64"), args);
    CommandRun run;
    if (!process.waitForFinished(60000))
        return run;
    // The exit code is only meaningful after a normal exit, so a crash is turned into -1 rather
    // than whatever code Qt reports.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The keys of one JSON object in the order written.
QStringList keysInOrder(const QByteArray& line)
{
    // A parsed QJsonObject does not keep the written key order, so the order is read from the raw
    // text instead. Only lowercase keys written directly after '{' or ',' with no space are seen.
    // Strings inside arrays, such as "40001", never match because no ':' follows them.
    QStringList keys;
    static const QRegularExpression key(QStringLiteral("[{,]\"([a-z]+)\":"));
    for (const QRegularExpressionMatch& m : key.globalMatch(QString::fromUtf8(line)))
        keys << m.captured(1);
    return keys;
}

// Splits one CSV record. A double quote toggles quoted mode, and commas split fields only outside
// quotes. Example: a,"b,""c""" gives ["a", b,"c"]: the doubled quotes inside the quoted field
// become one quote each, and the final quote closes the field.
QStringList csvFields(const QByteArray& record)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    const QString text = QString::fromUtf8(record);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The doubled-quote test comes before the plain toggle. Otherwise "" inside a quoted field
        // would close it and open it again, losing the literal quote.
        if (quoted && c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
            field += c;
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field is pushed after the loop. So an empty record gives one empty field, and "x,"
    // gives "x" and "". Failed CSV rows rely on this to keep their empty columns.
    fields << field;
    return fields;
}

// Chooses the slave behaviour a case needs. Answers and Refuses both use the answering slave; the
// refusal comes only from asking at address 201, past its 100 points. Silent uses a second slave
// that is paused for the run.
enum class Slave
{
    Answers,
    Refuses, // a block beyond its 100 points: exception 02
    Silent,
};

// A UTC timestamp in ISO 8601 form with exactly three fractional digits and a trailing Z. It is
// matched against JSON "time" values and the first CSV column.
const QRegularExpression kTime(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
// The status text of the refusal these slaves give (exception 02), as the window shows it.
const QString kRefused = QStringLiteral(
    "** MODBUS Exception Response from Slave Device ** (exception code 02: illegal data address)");
const QString kTimeout = QStringLiteral("** MODBUS Message TIME-OUT **");

// Key order of a successful register poll line. A coil poll writes the first twelve keys, because
// coils have no "words".
const QStringList kPollKeys = {"time", "connection", "slave",     "type",   "address", "format", "ok",
                               "code", "status",     "exception", "labels", "values",  "words"};
// The first eleven keys, up to and including "labels". A failed poll writes no "values" and no
// "words".
const QStringList kFailedPollKeys = kPollKeys.mid(0, 11);

// One invocation of the binary, with its expected exit code and a check run on its output lines.
struct Case
{
    const char* name;
    Slave slave;
    QStringList args; // after the connection; %A is the first address (1 answers, 201 is refused)
    int exitCode;
    // Checks the output's lines (split at "\n").
    std::function<void(const QList<QByteArray>& lines, const QString& connection)> check;
};

// Parses one line as JSON. A parse error is recorded as a test failure, but the (possibly empty)
// object is still returned so the remaining checks in a case still run.
QJsonObject object(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    return doc.object();
}

// Checks a failed poll line: its key order, ok false, and the given code. An exception argument of
// 0 means the "exception" field must be JSON null rather than a number.
void expectFailedPoll(const QByteArray& line, int code, int exception)
{
    EXPECT_EQ(keysInOrder(line), kFailedPollKeys) << line.toStdString();
    const QJsonObject o = object(line);
    EXPECT_FALSE(o.value("ok").toBool());
    EXPECT_EQ(o.value("code").toInt(), code);
    // A timeout code must carry the timeout text; any other failed code here must carry the
    // refusal text.
    EXPECT_EQ(o.value("status").toString(), code == Completion::Timeout ? kTimeout : kRefused);
    if (exception)
        EXPECT_EQ(o.value("exception").toInt(), exception);
    else
        EXPECT_TRUE(o.value("exception").isNull());
    EXPECT_FALSE(o.contains("values"));
    EXPECT_FALSE(o.contains("words"));
}

} // namespace

// Two TCP pymodbus slaves of 100 points each, built for the one test. One keeps answering; the
// other is paused around each silent case, so both serve every case in turn.
class MachineOutputPeerTest : public ::testing::Test
{
protected:
    // 100 points, so address 201 falls outside the slave and draws exception 02.
    static peers::PymodbusSlave::Options small()
    {
        peers::PymodbusSlave::Options o;
        o.size = 100;
        return o;
    }
    peers::PymodbusSlave m_answering{peers::PymodbusSlave::Tcp, {}, small()};
    peers::PymodbusSlave m_silent{peers::PymodbusSlave::Tcp, {}, small()};
};

TEST_F(MachineOutputPeerTest, CommandsTimesFormatsAndSlaves)
{
    const std::vector<Case> cases = {
        {"poll json",
         Slave::Answers,
         {"poll", "--type=3", "--address=%A", "--length=2", "--count=2", "--rate=0", "--json"},
         0,
         [](const QList<QByteArray>& lines, const QString& connection) {
             // --count=2 with --rate=0 yields two JSON lines, one per poll, without waiting
             // between them.
             ASSERT_EQ(lines.size(), 2);
             for (const QByteArray& line : lines) {
                 EXPECT_EQ(keysInOrder(line), kPollKeys) << line.toStdString();
                 const QJsonObject o = object(line);
                 EXPECT_TRUE(kTime.match(o.value("time").toString()).hasMatch()) << line.toStdString();
                 EXPECT_EQ(o.value("connection").toString(), connection);
                 EXPECT_EQ(o.value("slave").toInt(), 1);
                 EXPECT_EQ(o.value("type").toInt(), 3);
                 EXPECT_EQ(o.value("address").toInt(), 1);
                 EXPECT_EQ(o.value("format").toString(), "unsigned");
                 EXPECT_TRUE(o.value("ok").toBool());
                 EXPECT_EQ(o.value("code").toInt(), 0);
                 EXPECT_EQ(o.value("status").toString(), "");
                 EXPECT_TRUE(o.value("exception").isNull());
                 // Holding registers are labelled 4xxxx from 1, so address 1 with length 2 gives
                 // 40001 and 40002.
                 EXPECT_EQ(o.value("labels").toArray(), QJsonArray({"40001", "40002"}));
                 // Holding register n of the slave holds n (frame address, from 0).
                 EXPECT_EQ(o.value("values").toArray(), QJsonArray({0, 1}));
                 EXPECT_EQ(o.value("words").toArray(), QJsonArray({0, 1}));
             }
         }},
        {"poll json coils and float pairs",
         Slave::Answers,
         {"poll", "--type=1", "--address=%A", "--length=3", "--count=1", "--json"},
         0,
         [](const QList<QByteArray>& lines, const QString&) {
             ASSERT_EQ(lines.size(), 1);
             EXPECT_EQ(keysInOrder(lines[0]), kPollKeys.mid(0, 12)) << "coils have no words";
             const QJsonObject o = object(lines[0]);
             EXPECT_EQ(o.value("values").toArray(), QJsonArray({false, true, false}));
             EXPECT_EQ(o.value("labels").toArray(), QJsonArray({"00001", "00002", "00003"}));
         }},
        {"poll json float",
         Slave::Answers,
         {"poll", "--type=4", "--address=%A", "--length=5", "--format=float-msrf", "--count=1", "--json"},
         0,
         [](const QList<QByteArray>& lines, const QString&) {
             ASSERT_EQ(lines.size(), 1);
             const QJsonObject o = object(lines[0]);
             // Input register n holds 7n: the pairs (0, 7) and (14, 21); the fifth register has no partner.
             EXPECT_EQ(o.value("format").toString(), "float-abcd") << "the older name's format by its name";
             EXPECT_EQ(o.value("labels").toArray(), QJsonArray({"30001", "30003"}));
             // "words" carries all five raw registers, including the unpaired fifth that produces
             // no float.
             EXPECT_EQ(o.value("words").toArray(), QJsonArray({0, 7, 14, 21, 28}));
             const QJsonArray values = o.value("values").toArray();
             ASSERT_EQ(values.size(), 2);
             // The expected floats are the raw bit patterns with the first register of each pair
             // as the high word: (0, 7) gives 0<<16|7 = 7, and (14, 21) gives 14<<16|21.
             EXPECT_FLOAT_EQ(float(values[0].toDouble()), std::bit_cast<float>(quint32(7)));
             EXPECT_FLOAT_EQ(float(values[1].toDouble()), std::bit_cast<float>(quint32(14u << 16 | 21u)));
         }},
        {"poll json refused",
         Slave::Refuses,
         {"poll", "--type=3", "--address=%A", "--length=2", "--count=1", "--json"},
         1,
         [](const QList<QByteArray>& lines, const QString&) {
             ASSERT_EQ(lines.size(), 1);
             // Both the completion code and the exception number are 2 for this refusal.
             expectFailedPoll(lines[0], 2, 2);
         }},
        {"poll json silent",
         Slave::Silent,
         {"poll", "--type=3", "--address=%A", "--length=2", "--count=2", "--rate=0", "--json"},
         1,
         [](const QList<QByteArray>& lines, const QString&) {
             ASSERT_EQ(lines.size(), 2);
             for (const QByteArray& line : lines)
                 expectFailedPoll(line, Completion::Timeout, 0);
         }},
        {"poll csv",
         Slave::Answers,
         {"poll", "--type=4", "--address=%A", "--length=2", "--count=2", "--rate=0", "--csv"},
         0,
         [](const QList<QByteArray>& lines, const QString&) {
             // A header line plus one row per poll: 1 + 2 = 3 lines.
             ASSERT_EQ(lines.size(), 3);
             EXPECT_EQ(csvFields(lines[0]), QStringList({"time", "30001", "30002"}));
             for (int k = 1; k < 3; ++k) {
                 const QStringList row = csvFields(lines[k]);
                 ASSERT_EQ(row.size(), 3);
                 EXPECT_TRUE(kTime.match(row[0]).hasMatch()) << lines[k].toStdString();
                 EXPECT_EQ(row.mid(1), QStringList({"0", "7"}));
             }
         }},
        {"poll csv refused",
         Slave::Refuses,
         {"poll", "--type=3", "--address=%A", "--length=3", "--count=1", "--csv"},
         1,
         [](const QList<QByteArray>& lines, const QString&) {
             ASSERT_EQ(lines.size(), 2);
             // Header labels follow the refused address 201, so three holding registers are 40201
             // to 40203.
             EXPECT_EQ(csvFields(lines[0]), QStringList({"time", "40201", "40202", "40203"}));
             const QStringList row = csvFields(lines[1]);
             ASSERT_EQ(row.size(), 4) << "the row keeps its columns";
             // A failed row puts the status text in the first value column and leaves the other
             // value columns empty.
             EXPECT_EQ(row.mid(1), QStringList({kRefused, "", ""}));
         }},
        {"poll csv silent",
         Slave::Silent,
         {"poll", "--type=3", "--address=%A", "--length=2", "--count=1", "--csv"},
         1,
         [](const QList<QByteArray>& lines, const QString&) {
             ASSERT_EQ(lines.size(), 2);
             EXPECT_EQ(csvFields(lines[1]).mid(1), QStringList({kTimeout, ""}));
         }},
        {"poll text refused with exception code and time",
         Slave::Refuses,
         {"poll", "--type=3", "--address=%A", "--length=1", "--count=1", "--timestamps"},
         1,
         [](const QList<QByteArray>& lines, const QString&) {
             // Three lines are written; only the timestamp line and the status line after it are
             // checked.
             ASSERT_EQ(lines.size(), 3);
             EXPECT_TRUE(kTime.match(QString::fromLatin1(lines[0])).hasMatch()) << lines[0].toStdString();
             EXPECT_EQ(QString::fromLatin1(lines[1]), kRefused);
         }},
        {"write json",
         Slave::Answers,
         {"write", "--type=register", "--address=%A", "3", "4", "--json"},
         0,
         [](const QList<QByteArray>& lines, const QString& connection) {
             ASSERT_EQ(lines.size(), 1);
             EXPECT_EQ(keysInOrder(lines[0]),
                       QStringList({"time", "connection", "slave", "function", "address", "words", "ok",
                                    "code", "status", "exception"}));
             const QJsonObject o = object(lines[0]);
             EXPECT_EQ(o.value("connection").toString(), connection);
             // Two register values go out as function 16, write multiple registers, at address 1.
             EXPECT_EQ(o.value("function").toInt(), 16);
             EXPECT_EQ(o.value("address").toInt(), 1);
             EXPECT_EQ(o.value("words").toArray(), QJsonArray({3, 4}));
             EXPECT_TRUE(o.value("ok").toBool());
             EXPECT_TRUE(o.value("exception").isNull());
         }},
        {"write json coils refused",
         Slave::Refuses,
         {"write", "--type=coil", "--address=%A", "1", "0", "--json"},
         1,
         [](const QList<QByteArray>& lines, const QString&) {
             ASSERT_EQ(lines.size(), 1);
             EXPECT_EQ(keysInOrder(lines[0]),
                       QStringList({"time", "connection", "slave", "function", "address", "coils", "ok",
                                    "code", "status", "exception"}));
             const QJsonObject o = object(lines[0]);
             // The command-line values "1" and "0" are echoed as coil booleans, even though the
             // write was refused.
             EXPECT_EQ(o.value("coils").toArray(), QJsonArray({true, false}));
             EXPECT_FALSE(o.value("ok").toBool());
             EXPECT_EQ(o.value("exception").toInt(), 2);
             EXPECT_EQ(o.value("status").toString(), kRefused);
         }},
        {"write json silent",
         Slave::Silent,
         {"write", "--type=register", "--address=%A", "5", "--json"},
         1,
         [](const QList<QByteArray>& lines, const QString&) {
             ASSERT_EQ(lines.size(), 1);
             const QJsonObject o = object(lines[0]);
             // A single register value goes out as function 6, write single register. Silence
             // gives a timeout code with a null exception.
             EXPECT_EQ(o.value("function").toInt(), 6);
             EXPECT_EQ(o.value("code").toInt(), int(Completion::Timeout));
             EXPECT_TRUE(o.value("exception").isNull());
         }},
        {"find json",
         Slave::Answers,
         {"find", "--type=4", "--address=%A", "--length=4", "14", "--json"},
         0,
         [](const QList<QByteArray>& lines, const QString&) {
             // Searching for 14 may match under several formats and orders. Every line has the
             // same four keys, and the first line is the plain match at 30003.
             ASSERT_FALSE(lines.isEmpty());
             for (const QByteArray& line : lines)
                 EXPECT_EQ(keysInOrder(line), QStringList({"label", "format", "order", "value"}))
                     << line.toStdString();
             // Input register 3 holds 14.
             const QJsonObject o = object(lines[0]);
             EXPECT_EQ(o.value("label").toString(), "30003");
             EXPECT_EQ(o.value("value").toDouble(), 14);
         }},
        {"find json refused",
         Slave::Refuses,
         {"find", "--type=3", "--address=%A", "--length=2", "1", "--json"},
         4,
         [](const QList<QByteArray>& lines, const QString&) { EXPECT_TRUE(lines.isEmpty()); }},
    };
    // Each case runs the binary once against one of the two fixture slaves.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool silent = c.slave == Slave::Silent;
        const peers::PymodbusSlave& slave = silent ? m_silent : m_answering;
        // The same string is both passed to the binary and expected back as the "connection" field
        // of JSON output.
        const QString connection = QStringLiteral("tcp://127.0.0.1:%1?timeout=300").arg(slave.port());
        QStringList args = c.args;
        // %A becomes 201 for refused cases (beyond the 100 points) and 1 otherwise.
        args.replaceInStrings(QStringLiteral("%A"),
                              c.slave == Slave::Refuses ? QStringLiteral("201") : QStringLiteral("1"));
        args.insert(1, connection);
        // runCommand blocks, so the pause covers the whole run. Resuming afterwards leaves the
        // slave usable for the next silent case.
        if (silent)
            m_silent.pause();
        const CommandRun run = runCommand(args);
        if (silent)
            m_silent.resume();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        QList<QByteArray> lines = run.out.split('\n');
        // Output must end with a line break, so splitting leaves a trailing empty element, which
        // is removed here. For empty output the || short-circuits, and the single empty element is
        // cleared just below.
        ASSERT_TRUE(run.out.isEmpty() || lines.takeLast().isEmpty()) << "output ends with a line break";
        if (run.out.isEmpty())
            lines.clear();
        c.check(lines, connection);
    }
}
