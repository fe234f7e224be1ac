#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>

// What happened to the connections of this run, one line per event with its local time
// ("2026-12-13 10:15:02  PLC (10.0.0.5:502): link lost: Connection refused — reconnecting in 1 s"),
// for the user to look at later instead of a message box at the moment. The oldest lines go once it
// holds kMaxLines.
class CConnectionLog : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxLines = 5000;

    explicit CConnectionLog(QObject* parent = nullptr);

    // Adds a line with the time of the clock (CClock).
    void add(const QString& text);
    const std::deque<QString>& lines() const { return m_lines; }
    QString text() const;

Q_SIGNALS:
    void added(const QString& line);

private:
    std::deque<QString> m_lines;
};
