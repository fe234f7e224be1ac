#pragma once

class CPrompter;
class CQuorvel64Doc;
class CScanCycle;

// The commands of a scan window that write its data to files: Export Traffic Data, Text Capture and
// Capture Off. What waits for a person goes through the prompter, the Data Capture Frequency dialog
// too, so that the commands run the same under a test.
class CDisplayCommands
{
public:
    explicit CDisplayCommands(CPrompter& prompter);

    // Asks for a file and writes the traffic ring into it as the export text. False when cancelled or
    // when the file could not be written (which has been shown).
    bool exportTraffic(const CQuorvel64Doc& doc);

    // Asks for a register map (CSV) and gives the window's points its names, formats, scales and units.
    // A file with bad rows shows every bad row with its line number, and the window keeps its map.
    // False when cancelled or refused.
    bool importRegisterMap(CQuorvel64Doc& doc);
    // Asks for a file and writes the window's map into it: a row for each point that shows a value, so
    // that the file is also a form to fill in. False when cancelled or when it could not be written.
    bool exportRegisterMap(const CQuorvel64Doc& doc);
    // Both need a scan window that shows data.
    static bool canUseRegisterMap(const CQuorvel64Doc& doc);

    // Asks for the capture file, then for mode and period (a cancelled frequency dialog keeps the old
    // ones), and starts capture into a new file. False when cancelled or when the file cannot be
    // created, which shows "FILE OPEN ERROR" with the path; capture then stays off.
    bool startCapture(CScanCycle& cycle);
    // Closes the capture file; capture is off.
    static void stopCapture(CScanCycle& cycle);

    // Text Capture needs a data view and capture off; Capture Off a data view and capture on.
    static bool canStartCapture(const CQuorvel64Doc& doc, bool hasDataView);
    static bool canStopCapture(const CQuorvel64Doc& doc, bool hasDataView);

private:
    CPrompter& m_prompter;
};
