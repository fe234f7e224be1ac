#pragma once

#include "items/FormItemList.h"
#include "link/FontRecord.h"
#include "link/ModbusMsg.h"
#include "scan/PointMap.h"
#include "scan/WindowPlacement.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

class CArchive;
class CQuorvel64Doc;

// The scan document file, which also carries a custom form's items. The record is read whole before
// anything reaches a document, so a file that fails to read leaves the document untouched; applying it
// then follows the document's order of effects: placement, items, capture, the other fields, and the
// update hints 100 and 105.
class CDocumentFile
{
public:
    // What the windows of a document do with a file. Every operation has a headless default: no frame,
    // no data view, nothing to reload.
    class Views
    {
    public:
        virtual ~Views() = default;
        // The frame's placement to store; none when the document has no frame, in which case the
        // placement last read from its file is written back unchanged.
        virtual std::optional<CWindowPlacement> framePlacement() const { return std::nullopt; }
        // Move the frame to the stored rectangle, then minimise or maximise it as flagged.
        virtual void applyPlacement(const CWindowPlacement& /*placement*/) {}
        // The item list was replaced: load the bitmaps the items name.
        virtual void itemsLoaded(CFormItemList& /*items*/) {}
        // Capture files belong to the data view: without one, the capture fields are only kept.
        virtual bool hasDataView() const { return false; }
        virtual void closeCapture() {}
        // Reopens the capture file without asking; false when it cannot be opened.
        virtual bool reopenCapture(const QString& /*path*/) { return false; }
    };

    enum class Outcome
    {
        Loaded,
        UnknownVersion, // the rest of the file is ignored and the document keeps its values
        Failed,
    };

    static constexpr int CurrentVersion = 10;
    // "1.04" to "1.13"; a file's version number is its string's position in this list, from 1.
    static const QStringList& versionStrings();
    // 0 when the string is none of them.
    static int versionNumber(const QString& versionString);

    // A record holding a document's current fields (items cloned); the placement is the frame's when
    // the views give one, otherwise the document's stored placement.
    static CDocumentFile fromDocument(const CQuorvel64Doc& doc, const Views* views = nullptr);

    // Writes version "1.13" and every field; then, only where a display option has no place there (a
    // format beyond the description's, protocol addresses), the display record of the trailer.
    void store(CArchive& ar) const;
    // Reads the fields present for the file's version; absent ones take their defaults, except the
    // poll definition's data words and name, which keep the values this record had.
    Outcome load(CArchive& ar);

    // Hands the record to the document in the order of effects above. Moves the items out.
    void applyTo(CQuorvel64Doc& doc, Views* views = nullptr);

    // Loads a document from a file: reads the record on top of the document's current values, then
    // applies it. A failed read changes nothing and names the reason in `error`.
    static Outcome loadDocument(const QString& path, CQuorvel64Doc& doc, Views* views = nullptr,
                                QString* error = nullptr);
    // Reads a file into `record` on top of its values, without applying it to anything (a window is made
    // only for a file that reads). A failed read leaves `record` as it was.
    static Outcome readFile(const QString& path, CDocumentFile& record, QString* error = nullptr);
    // False where the first bytes of a file (kHeadSize of them, fewer in a shorter file) show that it is
    // no document of a known version.
    static bool headMayBeDocument(const QByteArray& head);
    static constexpr qint64 kHeadSize = 256;
    // The file is a document file that holds form items: a custom form's (a scan window's holds none).
    static bool holdsFormItems(const QString& path);
    static bool saveDocument(const QString& path, const CQuorvel64Doc& doc, const Views* views = nullptr,
                             QString* error = nullptr);

    // The fields present in the file's version, by name, for the dump command.
    QJsonObject toJson() const;

    QString version = versionStrings().last();
    int versionNo = CurrentVersion;
    QString connectionName;
    qint32 formLocked = 0;
    QString formPassword;
    std::optional<CWindowPlacement> placement; // absent before version 3
    qint32 scanRate = 1000;
    CFontRecord displayFont;
    quint32 foregroundColour = 0x000000;
    quint32 backgroundColour = 0xC0C0C0;
    quint32 statusColour = 0x0000FF;
    qint32 showTraffic = 0;
    qint32 hexAddresses = 0;
    qint32 displayFormat = 2; // the whole code: the fixed layout holds the nearest code older readers know
    qint32 protocolAddresses = 0;
    CFormItemList items;
    qint32 captureOn = 0;
    QString capturePath;
    qint32 spare = 0; // written as 0, ignored
    QString extraText1;
    QString extraText2;
    qint32 captureInterval = 0; // seconds
    qint32 captureMode = 0;
    CModbusMsg pollDefinition;
    // Beyond the fixed layout, in tagged records after it (older readers stop before them): the names,
    // scales and units of the points. A document without them ends where the fixed layout ends.
    CPointMap pointMap;
    static const QString kPointMapTag;
};
