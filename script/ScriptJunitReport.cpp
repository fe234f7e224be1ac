/*
 * Collects one record per script step and writes them as JUnit XML with QXmlStreamWriter. A
 * testsuites root and a single testsuite both carry the case count, the failure count and the
 * summed time. Each case then becomes a testcase element, with a failure child when its failure
 * text is non-empty. writeFile routes the same write routine through CAtomicFile::save and turns a
 * refusal into a message naming the path.
 */
#include "script/ScriptJunitReport.h"

#include "display/TerminalText.h"
#include "link/AtomicFile.h"

#include <QIODevice>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// XML 1.0 allows no control characters but tab, CR and LF, not even escaped; frames shown as text
// may hold any byte. They are written as visible escapes, as on the terminal.
QString xmlSafe(const QString& text)
{
    return TerminalText::escaped(text, true);
}

QString seconds(double s)
{
    // Fixed to three decimals, so 1.5 seconds is written as "1.500".
    return QString::number(s, 'f', 3);
}

} // namespace

void CScriptJunitReport::addCase(const QString& className, const QString& name, double secs,
                                 const QString& failure, const QString& detail)
{
    m_cases.push_back({className, name, secs, failure, detail});
}

int CScriptJunitReport::failures() const
{
    // A case counts as failed exactly when its failure text is non-empty, the same test that makes
    // write emit a failure element.
    return static_cast<int>(
        std::count_if(m_cases.begin(), m_cases.end(), [](const Case& c) { return !c.failure.isEmpty(); }));
}

bool CScriptJunitReport::write(QIODevice& out) const
{
    // The total is summed once and written on both the root and the suite element, so they agree;
    // a report without cases gets "0.000".
    double total = 0;
    for (const Case& c : m_cases)
        total += c.seconds;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeAttribute(QStringLiteral("tests"), QString::number(cases()));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(failures()));
    // Errors and skipped stay 0: every failed step is reported as a failure.
    xml.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("time"), seconds(total));
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), xmlSafe(m_suite));
    xml.writeAttribute(QStringLiteral("tests"), QString::number(cases()));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(failures()));
    xml.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("skipped"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("time"), seconds(total));
    for (const Case& c : m_cases) {
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("classname"), xmlSafe(c.className));
        xml.writeAttribute(QStringLiteral("name"), xmlSafe(c.name));
        xml.writeAttribute(QStringLiteral("time"), seconds(c.seconds));
        if (!c.failure.isEmpty()) {
            xml.writeStartElement(QStringLiteral("failure"));
            xml.writeAttribute(QStringLiteral("message"), xmlSafe(c.failure));
            xml.writeAttribute(QStringLiteral("type"), QStringLiteral("failure"));
            xml.writeCharacters(xmlSafe(c.detail));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // Only the writer's own error state decides the result, which also covers a device that
    // stopped accepting bytes.
    return !xml.hasError();
}

bool CScriptJunitReport::writeFile(const QString& path, QString& error) const
{
    QString reason;
    const CAtomicFile::Writer report = [this](QIODevice& out) { return write(out); };
    if (!CAtomicFile::save(path, report, &reason)) {
        // `error` is only assigned on failure; on success it keeps whatever the caller put in it.
        error = QStringLiteral("cannot write %1: %2").arg(path, reason);
        return false;
    }
    return true;
}
