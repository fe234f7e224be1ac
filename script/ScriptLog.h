#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTime>

#include <memory>

// The failure log of a script run: one record per failed step, appended to a text file.
class CScriptLog
{
public:
    // The texts a failure record is made of, as the runner shows them.
    struct Record
    {
        QTime time;
        QString resultText; // starts with CR LF
        int node = 0;
        int functionCode = 0;
        int subFunction = 0;
        qint32 addressValue = 0;
        int quantity = 0;
        QString controlCode;
        QString commandData;
        QString expectedData;
        QString output;
        QString expectedString;
        QString actual;
    };

    CScriptLog();
    ~CScriptLog();

    // Keeps an open log of the same path (appending to it); otherwise closes it and creates the file
    // anew, truncating an existing one. False when it cannot be created (then no log is open).
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_file != nullptr; }
    const QString& path() const { return m_path; }

    // Appends one record, flushed at once; false when it could not be written whole (a full disk): the
    // log is closed then and error() says why.
    bool append(const Record& record);
    // Why the last append failed: the path and the system's reason.
    const QString& error() const { return m_error; }

    // The bytes of one record: the time, the result text, the entry and the six frame lines, ended by
    // CR LF LF.
    static QByteArray format(const Record& record);

private:
    std::unique_ptr<QFile> m_file;
    QString m_path;
    QString m_error;
};
