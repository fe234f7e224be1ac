#pragma once

#include <QString>

class CQuorvel64Doc;

// What the definition bar's fields mean, without the widgets: every keystroke is parsed at once and a
// valid, changed value goes into the document with its update hint; leaving a field rewrites it in
// its standard form.
namespace DefinitionEdits {

// Device id 1-255 read as "%d".
bool applySlave(CQuorvel64Doc& doc, const QString& text);
// Address 1-65536 read as "%x" with hexadecimal addresses, else "%d" (65536 is stored as 0).
bool applyAddress(CQuorvel64Doc& doc, const QString& text);
// Length 1 to maxLength(doc) read as "%d".
bool applyLength(CQuorvel64Doc& doc, const QString& text);
// The most points one read of the document's block can ask for: 2000 coils or inputs, 125 registers,
// 62 of the 32-bit registers of the Daniel/Enron/Omni links.
int maxLength(const CQuorvel64Doc& doc);
// List selection s (0-3) sets point type s + 1.
bool applyPointType(CQuorvel64Doc& doc, int selection);
// "Reset Ctrs": counters 0, traffic emptied, the views told.
void resetCounters(CQuorvel64Doc& doc);

// The three edit fields of the bar.
enum class Field
{
    Slave,
    Address,
    Length
};
// Whether the text is a number in the field's range (the address read as the document shows it; the
// length within what the block's point type and link can read).
bool accepts(const CQuorvel64Doc& doc, Field field, const QString& text);
// "Enter an integer between 1 and 255." and its like; the address range in hexadecimal when the
// document shows hexadecimal addresses.
QString rangeMessage(const CQuorvel64Doc& doc, Field field);

// Standard forms: "%3d"; the address as "%4d" / "%4x" with blanks at 0-2 made "0"; "%d".
QString slaveText(const CQuorvel64Doc& doc);
QString addressText(const CQuorvel64Doc& doc);
QString lengthText(const CQuorvel64Doc& doc);

// "Number of Polls: %ld", "Valid Slave Responses: %ld".
QString pollCounterText(const CQuorvel64Doc& doc);
QString responseCounterText(const CQuorvel64Doc& doc);

// Reads a number the way "%d" / "%x" would: leading blanks and a sign allowed, digits up to the first
// other character, at most the first 39 characters looked at. False when no digit was read.
bool scanNumber(const QString& text, bool hex, qint64& value);

} // namespace DefinitionEdits
