#pragma once

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// What a headless command's exit status means, the same for every command.
namespace ExitCode {
enum Code : int
{
    Success = 0,
    Failure = 1,        // the command ran and failed: a poll, a write, a step of a script
    BadCommandLine = 2, // nothing was sent
    NoConnection = 3,   // the connection could not be made
    PollFailed = 4,     // find: the block could not be read
};
} // namespace ExitCode

// The one way a command reads its arguments: its options in one table, parsed by QCommandLineParser,
// with --help and --version, the help text made from the same table (the connection schemes from the
// link kinds), and errors of one shape: "--slave must be 1 to 255, not "x"".
class CCommandLine
{
public:
    struct Option
    {
        QString name;      // without the dashes: "slave"
        QString valueName; // "N"; empty for a switch
        QString help;      // may hold line breaks
    };

    // `command` is "poll", "write", ... or empty for the application itself. `usage` holds the
    // synopsis lines after "Usage: quorvel64 ".
    CCommandLine(QString command, QStringList usage, QString description);

    void addOption(const QString& name, const QString& valueName, const QString& help);
    void addSwitch(const QString& name, const QString& help);
    // Lists the connection schemes in the help text.
    void describeConnections() { m_connections = true; }
    // The text after the options: exit status and the like.
    void setEpilogue(const QString& text) { m_epilogue = text; }

    // Parses the arguments after the command's name. False with a one-line reason.
    bool parse(const QStringList& arguments, QString& error);

    bool helpAsked() const { return m_help; }
    bool versionAsked() const { return m_version; }
    // Sets a command's `help` and `version` fields; true when either was asked, and then nothing else
    // of the line matters.
    template <class Options> bool answersHelpOrVersion(Options& options) const
    {
        options.help = m_help;
        options.version = m_version;
        return m_help || m_version;
    }
    bool isSet(const QString& name) const;
    QString value(const QString& name) const;
    QStringList values(const QString& name) const;
    // The arguments that are no option, in order; negative numbers among them stay as typed.
    QStringList positional() const;

    // The option's number in [low, high], or false with "--name must be WHAT, not "text"".
    bool number(const QString& name, qint64 low, qint64 high, const QString& what, qint64& out,
                QString& error) const;
    // The same into `target` when the option is given; `target` keeps its default when it is not.
    template <class T>
    bool readNumber(const QString& name, qint64 low, qint64 high, const QString& what, T& target,
                    QString& error) const
    {
        if (!isSet(name))
            return true;
        qint64 n = 0;
        if (!number(name, low, high, what, n, error))
            return false;
        target = static_cast<T>(n);
        return true;
    }

    // --address A and --base 0|1: the first point as a device manual counts it. With --base 1 (the
    // default) register 40001 is --address 1; with --base 0 it is --address 0, the address on the wire.
    void addAddressOptions(const QString& what);
    // The first point from 1 to 65536 whatever the base (true without --address, `out` unchanged).
    bool address(qint64& out, QString& error) const;
    // --base 0 was given: addresses as the protocol counts them, also in the labels printed.
    bool protocolAddresses() const;

    QString helpText() const;
    // The same text as a manual page (roff, section 1): `summary` is the NAME line's, `seeAlso` the
    // pages named at the end ("quorvel64-poll").
    QString manPage(const QString& summary, const QStringList& seeAlso) const;
    const QList<Option>& options() const { return m_options; }
    const QString& command() const { return m_command; }

    // "quorvel64 0.3.0": the program's one version string.
    static QString versionText();
    static QString version();

private:
    QString m_command;
    QStringList m_usage;
    QString m_description;
    QString m_epilogue;
    bool m_connections = false;
    QList<Option> m_options;
    std::unique_ptr<QCommandLineParser> m_parser = std::make_unique<QCommandLineParser>();
    bool m_help = false;
    bool m_version = false;
};
