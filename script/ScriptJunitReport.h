#pragma once

#include <QString>

#include <vector>

class QIODevice;

// The steps of a headless script run as a JUnit XML report, for CI pipelines: one test suite named
// after the script, one test case per step run.
class CScriptJunitReport
{
public:
    explicit CScriptJunitReport(QString suiteName) : m_suite(std::move(suiteName)) {}

    // `failure` empty for a passed step; `detail` goes into the failure element's text.
    void addCase(const QString& className, const QString& name, double seconds, const QString& failure,
                 const QString& detail);

    int cases() const { return static_cast<int>(m_cases.size()); }
    int failures() const;

    bool write(QIODevice& out) const;
    // Writes the report to a file; false with a reason in `error`.
    bool writeFile(const QString& path, QString& error) const;

private:
    struct Case
    {
        QString className;
        QString name;
        double seconds;
        QString failure;
        QString detail;
    };
    QString m_suite;
    std::vector<Case> m_cases;
};
