// The manual pages and the bash completion, made from the commands' option tables: every option is
// in them, man renders the pages without warnings, and bash completes commands, options, display
// formats, connection schemes and device paths.
#include "app/HeadlessCommands.h"
#include "link/DisplayFormats.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Holds the result of one run of an external program. exitCode stays -1 on a time-out or a crash.
struct ProcessRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program with the given environment, waits up to 30 s, and decodes both output streams as
// UTF-8.
ProcessRun run(const QString& program, const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProcessRun r;
    if (!p.waitForFinished(30000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString manName(const HeadlessCommand* c)
{
    // A null command stands for the top-level page "quorvel64". Each command gets "quorvel64-"
    // followed by its name.
    return c ? QStringLiteral("quorvel64-") + QLatin1String(c->name) : QStringLiteral("quorvel64");
}

} // namespace

TEST(CommandDocs, EveryManPageNamesEveryOptionOfItsTableAndRenders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    ASSERT_TRUE(HeadlessCommands::writeDocs(dir.path(), error)) << error.toStdString();
    const bool haveMan = !QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty();

    // The leading nullptr adds the top-level page to the per-command pages.
    std::vector<const HeadlessCommand*> pages{nullptr};
    for (const HeadlessCommand& c : HeadlessCommands::all())
        pages.push_back(&c);
    for (const HeadlessCommand* c : pages) {
        const QString name = manName(c);
        const QString path = dir.filePath(QStringLiteral("man1/%1.1").arg(name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString page = QString::fromUtf8(f.readAll());
        // The file written to disk must match manPage exactly. An empty name asks for the
        // top-level page.
        EXPECT_EQ(page, HeadlessCommands::manPage(c ? QLatin1String(c->name) : QString()));
        // The .TH header carries the page name in capitals, with section 1.
        EXPECT_TRUE(page.startsWith(QStringLiteral(".TH %1 1 ").arg(name.toUpper()))) << name.toStdString();
        if (!haveMan)
            continue;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Setting MANWIDTH to 100 fixes the line width, so option names are not broken across
        // lines in the rendered text.
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("100"));
        env.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
        const ProcessRun man =
            run(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"), path}, env);
        EXPECT_EQ(man.exitCode, 0) << name.toStdString() << ": " << man.err.toStdString();
        EXPECT_TRUE(man.err.isEmpty()) << name.toStdString() << ": " << man.err.toStdString();
        // Rendered text, bold and underlining taken out.
        QString text = man.out;
        // Bold and underlining come out as a character, a backspace and the shown character, as in
        // "X\bX" or "_\bX". Removing each character-plus-backspace pair leaves plain text.
        text.remove(QRegularExpression(QStringLiteral(".\b")));
        EXPECT_TRUE(text.contains(QStringLiteral("SYNOPSIS"))) << text.toStdString();
        // The top-level page is checked against an empty command line, so only SYNOPSIS is
        // required of it.
        const CCommandLine line = c ? c->commandLine() : CCommandLine(QString(), {}, QString());
        for (const CCommandLine::Option& o : line.options())
            EXPECT_TRUE(text.contains(QStringLiteral("--") + o.name))
                << name.toStdString() << " lacks --" << o.name.toStdString();
    }
    // The skip comes after the loop, so the file checks above still run and count when man is
    // missing.
    if (!haveMan)
        GTEST_SKIP() << "man is not installed: pages not rendered";
}

// What bash offers for the line typed so far (the cursor at its end), after the last colon as bash
// inserts it.
class BashCompletion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(HeadlessCommands::writeDocs(m_dir.path(), error)) << error.toStdString();
        // SetUp writes a fresh set of docs for each test and keeps the path of the completion
        // script.
        m_script = m_dir.filePath(QStringLiteral("bash-completion"));
    }

    QStringList complete(const QString& line)
    {
        // COMP_WORDS as bash splits them: at blanks and at colons.
        const QString script =
            QStringLiteral("source \"$1\"\n"
                           "COMP_LINE=\"$2\"; COMP_POINT=${#COMP_LINE}\n"
                           "read -ra COMP_WORDS <<< \"${COMP_LINE//:/ : }\"\n"
                           "[[ $COMP_LINE == *[[:space:]] || $COMP_LINE == *: ]] && COMP_WORDS+=(\"\")\n"
                           "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                           "_quorvel64\n"
                           "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
        // "bash" becomes $0, the script path becomes $1 and the typed line becomes $2.
        const ProcessRun r = run(QStringLiteral("/bin/bash"),
                                 {QStringLiteral("-c"), script, QStringLiteral("bash"), m_script, line});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << line.toStdString() << ": " << r.err.toStdString();
        QStringList out = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The offers are sorted, so the comparison does not depend on the order in which
        // _quorvel64 produces them.
        out.sort();
        return out;
    }

    QTemporaryDir m_dir;
    QString m_script;
};

TEST_F(BashCompletion, CommandsOptionsFormatsSchemesAndDevices)
{
    struct Case
    {
        const char* line;
        QStringList expected;
    };
    // The TYPE-ORDER names and the older names they stand for.
    const QStringList floats = {QStringLiteral("float-abcd"), QStringLiteral("float-badc"),
                                QStringLiteral("float-cdab"), QStringLiteral("float-dcba"),
                                QStringLiteral("float-lsrf"), QStringLiteral("float-msrf")};
    // An empty expected list means no offers at all, as after --slave, which takes a free number.
    const std::vector<Case> cases = {
        {"quorvel64 po", {QStringLiteral("poll"), QStringLiteral("ports")}},
        {"quorvel64 poll --js", {QStringLiteral("--json")}},
        {"quorvel64 write --js", {QStringLiteral("--json")}},
        {"quorvel64 find --js", {QStringLiteral("--json")}},
        {"quorvel64 poll --ti", {QStringLiteral("--timestamps")}},
        {"quorvel64 poll --format fl", floats},
        {"quorvel64 write --format fl", floats},
        {"quorvel64 write --type c", {QStringLiteral("coil")}},
        {"quorvel64 poll tc", {QStringLiteral("tcp://")}},
        {"quorvel64 poll rt", {QStringLiteral("rtu+tcp://"), QStringLiteral("rtu:")}},
        {"quorvel64 --de", {QStringLiteral("--demo")}},
        // After "rtu:" bash replaces the part after the colon: the device path.
        {"quorvel64 poll rtu:/dev/nul", {QStringLiteral("/dev/null")}},
        {"quorvel64 poll --slave ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(complete(QLatin1String(c.line)), c.expected) << c.line;

    // Every format of the table is offered, by its name and its older name.
    const QStringList all = complete(QStringLiteral("quorvel64 poll --format "));
    // Each format is offered under its name, plus its alias if it has one. A table of three
    // formats with one alias should therefore give four offers.
    qsizetype names = 0;
    for (const DisplayFormat::Info& f : DisplayFormat::kFormats)
        names += f.alias ? 2 : 1;
    EXPECT_EQ(all.size(), names);
}
