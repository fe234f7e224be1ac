// Running the project's installed pieces and the system's tools from a test: a packaging file by name,
// a whole file's bytes, and a program's exit code with its merged output.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tooltest {

inline QString packagingFile(const QString& name)
{
    return QStringLiteral(QV_SOURCE_DIR "/packaging/") + name;
}

// Empty when the file cannot be read.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ToolRun
{
    int exitCode = -1; // -1: did not start, crashed or ran past 30 s (and was killed)
    QString out;
};

inline ToolRun runTool(const QString& program, const QStringList& args,
                       const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolRun run;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAll()).trimmed();
    return run;
}

} // namespace tooltest
