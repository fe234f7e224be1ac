/*
 * Shows the built-in user guide in a dialog that stays open beside the main window. The
 * constructor hands the static userGuide() HTML to a QTextBrowser once and adds a Close button
 * under it. The contents line at the top of the guide jumps to the named anchors further down
 * inside the same browser. CMainFrame::showHelp creates the dialog the first time and shows it
 * again later, so closing it hides it and keeps it.
 */
#include "app/HelpWindow.h"

#include "app/AppIcon.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

// A non-modal dialog with the browser above a single Close button. It is built once per window and
// is not rebuilt when shown again, so the text set here is all it ever shows.
CHelpWindow::CHelpWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Quorvel64 Help"));
    setWindowIcon(AppIcon::icon());
    // Non-modal, so the scan windows and menus stay usable while the guide is open; showHelp()
    // opens it with show(), not exec().
    setModal(false);
    m_browser = new QTextBrowser(this);
    // The accessible name lets screen readers and UI tests find the browser by name instead of by
    // position.
    m_browser->setAccessibleName(QStringLiteral("Help"));
    // Following links is what makes the contents line work: a click on "#connections" scrolls the
    // browser to the matching <a name="connections"> anchor in the same document.
    m_browser->setOpenLinks(true);
    // Links are handled by the browser itself and never passed to the desktop's default handler,
    // so any link in the guide is resolved inside this window.
    m_browser->setOpenExternalLinks(false);
    // The HTML is read into Qt's rich-text subset in one pass; only markup that subset supports
    // shows as intended.
    m_browser->setHtml(userGuide());
    // QDialogButtonBox::Close has the reject role, so pressing it emits rejected rather than
    // accepted.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // close() only hides the dialog because WA_DeleteOnClose is not set. The m_help pointer in
    // CMainFrame stays valid, and the next F1 shows the same window again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    // Created with the dialog as parent, so this layout becomes the dialog's own; the browser
    // takes all the stretch above the button row.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    layout->addWidget(buttons);
    // Opening size only; the user can resize the window and the browser follows through the
    // layout.
    resize(720, 640);
}

// Static, so the guide's text can be had without building a window; the constructor is the one
// caller shown here.
QString CHelpWindow::userGuide()
{
    // Each "#name" link in the contents paragraph must match an <a name> anchor of a heading
    // below; if one side is renamed and the other is not, the jump does nothing. The keys listed
    // under Keys describe shortcuts taken from CMainFrame's command table (QKeySequence::New,
    // Open, Save, Print, HelpContents and the F6 pair), and the headless examples describe the
    // command-line options. Both must be edited alongside that code so the guide stays accurate.
    return QStringLiteral(R"(<html><body>
<h2>Quorvel64 user guide</h2>
<p>Quorvel64 is a Modbus master: it polls Modbus slaves (controllers, meters, drives, gateways) over
serial lines, modems, modbus/TCP and Telnet serial servers, shows their data and writes to them.</p>
<p><a href="#connections">Connections</a> &middot; <a href="#scan">Scan windows</a> &middot;
<a href="#formats">Value formats</a> &middot; <a href="#writes">Writes</a> &middot;
<a href="#scripts">Test scripts</a> &middot; <a href="#forms">Custom forms</a> &middot;
<a href="#headless">Headless commands</a> &middot; <a href="#keys">Keys</a></p>

<h3><a name="connections"></a>Connections</h3>
<p><b>Connection &gt; Connect</b> opens the Connection Details dialog. Choose what to connect with:</p>
<ul>
<li><b>Remote modbusTCP Server</b>: the slave's IP address or host name and its service port (502 by
default), over IPv4 or IPv6.</li>
<li><b>Remote TELNET Server</b>: a serial device server that carries the serial line over Telnet;
the framing (RTU or ASCII) is chosen under <b>Protocol Selections</b>.</li>
<li><b>Remote TCP Serial Server (raw)</b>: a serial-to-Ethernet gateway in raw mode; the RTU or ASCII
frames travel over TCP as they would on the line.</li>
<li><b>Remote modbusTCP Security Server (TLS)</b>: modbus/TCP inside TLS (port 802). The server's
certificate is checked against the CA file (or the system's store) and its host name; a client certificate
and key are sent when given.</li>
<li>A <b>modem</b> line: the phone number to dial; the Connection Status window shows the call.</li>
<li><b>Direct Connection to COM<i>n</i></b>: a serial port with its baud rate, word length, parity,
stop bits and flow control.</li>
</ul>
<p><b>Protocol Selections</b> sets the framing (standard ASCII or RTU, or the Daniel/Enron/Omni variants
with 32-bit registers), the slave response time-out, the delay between polls, and whether single-point
writes go out as functions 15 and 16. The <b>Alias</b> names the connection in scan windows; without one
the address (or COM<i>n</i>) is its name.</p>
<p><b>QuickConnect</b> repeats the connection made last. <b>Disconnect</b> closes one connection; the
windows that used it show <tt>** Device NOT CONNECTED! **</tt> until they get another one. Several
connections may be open at once; the status bar names the one made last.</p>
<p><b>Reconnect automatically</b> (on for new network connections, never for a modem): when the link
is lost, the windows on it and the status bar say <tt>link lost at 10:15:02 &mdash; reconnecting in 4 s</tt>
instead of a message box; the link is made again after 1 s, then after waits that double up to 30 s,
and the windows go on polling when it is back. <b>Connection &gt; Connection Log</b> lists what happened
to the connections; <b>Disconnect</b> gives up a link that is being made again.</p>

<h3><a name="scan"></a>Scan windows</h3>
<p><b>File &gt; New</b> opens a scan window. Its upper part, the definition bar, holds the device id
(slave 1&ndash;255), the start address, the length and the Modbus point type (coils, input status,
holding or input registers). Every valid keystroke takes effect at once; an entry out of range is
marked and the previous value stays in effect until the entry is mended or the field is left. Below it
the data are shown as address and value, column by column, with the status of the last poll on top.</p>
<p><b>Setup &gt; View Definition</b> changes the connection, slave, point type, address, length and the
scan rate (5 to 10000 milliseconds or seconds) at once. The counters show polls sent and valid answers;
<b>Reset Ctrs</b> clears them. <b>Show Traffic</b> shows the frames sent and received instead of the data,
<b>View &gt; Export Traffic Data</b> saves them, and <b>Functions &gt; Text Capture</b> writes the data
to a text file at every poll or at a set frequency.</p>
<p>A scan window is saved with <b>File &gt; Save</b>: the file holds its definition, last data,
display options, place on the screen and capture settings. <b>Connection &gt; Save Config</b> saves the
whole working set (windows and connections); <b>Auto-Start</b> restores one at start-up.</p>

<h3><a name="formats"></a>Value formats</h3>
<p><b>Setup &gt; Display Options</b> and the Display Bar choose how registers are shown: binary,
hexadecimal, unsigned or signed decimal, 32-bit long and unsigned long integers, 64-bit integers, 32-bit
floats and 64-bit doubles. Values of more than one register come in four byte orders: <i>most significant
register first</i> (MSRF, ABCD), <i>least significant register first</i> (LSRF, CDAB), and each of them with
the two bytes of every register swapped (BADC, DCBA). Try the others when a value looks wrong.
<b>Hex Addresses</b> shows and reads addresses in hexadecimal; <b>Protocol Addresses (from 0)</b> shows
and reads them as the protocol counts them, from 0, as many device manuals do. <b>View &gt; Config</b> sets the colours
and the font.</p>
<p><b>Functions &gt; Find Value</b> looks for a value the device shows (say 230.5) in the last poll, in
every format and register order at every register; a double-click on a result selects that point and
switches the window to its format.</p>
<p><b>Names, scales and units.</b> <b>File &gt; Import Register Map</b> reads a CSV file with the
columns <tt>address,name,format,factor,offset,unit,decimals</tt> (the address as the window labels it,
a header row first, UTF-8) and shows each listed point as <tt>40011 Line voltage L1  230.5 V</tt>: the
register value &times; factor + offset, with the decimals given. A format named in the map (as on the
command line: <tt>float-msrf</tt>, <tt>integer</tt>, ...) is that point's own, so one window can show
mixed formats. A file with bad rows is refused whole, with the line number of every bad row.
<b>Export Register Map</b> writes a row for every point, a form to fill in a spreadsheet;
<b>Setup &gt; Raw Values</b> shows the registers as read. The map is saved with the window.</p>
<p><b>Chart</b> (right-click or Functions) charts the selected points (click, Ctrl-click, Shift-click)
over time; the chart pauses, zooms with the mouse, reads values at a cursor and exports CSV or PNG.</p>

<h3><a name="writes"></a>Writes</h3>
<p>Double-click a point to write it in the window's format. <b>Functions &gt; Force Coils</b> and
<b>Preset Regs</b> write several points, from a list or a pattern file; <b>Mask Write</b> sends function
22; <b>User Msg</b> sends a frame typed in hexadecimal and shows the answer.</p>

<h3><a name="scripts"></a>Test scripts</h3>
<p><b>Functions &gt; Run Script</b> runs a CSV test script against the window's connection: each line
sends a request and checks the answer; the result log records every step. Loops repeat a script a set
number of times or until stopped.</p>

<h3><a name="forms"></a>Custom forms</h3>
<p><b>File &gt; Custom Form</b> creates or opens an operator screen of value fields, bars, trends,
buttons and pictures bound to points. While it is unlocked, drag a rectangle to insert an item, drag
items to move them, right-click for an item's properties; <b>Edit &gt; Undo</b> takes back the last
change. <b>Lock</b> keeps a form from being changed.</p>

<h3><a name="headless"></a>Headless commands</h3>
<p>The same program serves terminals and scripts; each command has <tt>--help</tt>:</p>
<ul>
<li><tt>quorvel64 poll tcp://192.168.1.20 --slave 1 --type 3 --address 1 --length 10</tt> polls a block and
prints it as a scan window shows it.</li>
<li><tt>quorvel64 write rtu:/dev/ttyUSB0?baud=9600 --slave 1 --type register --address 1 1234</tt>
writes registers or coils.</li>
<li><tt>quorvel64 script test.csv --connect tcp://127.0.0.1:502</tt> runs a test script.</li>
<li><tt>quorvel64 find tcp://192.168.1.20 --slave 1 --type 3 --address 1 --length 100 230.5 --tolerance 0.05</tt>
lists every register and format where the value appears.</li>
<li><tt>quorvel64 dump meter.qv</tt> prints a document, settings or configuration file as JSON.</li>
</ul>
<p>A connection is written <tt>tcp://HOST[:PORT]</tt>, <tt>telnet://HOST[:PORT]</tt>, <tt>rtu:DEVICE</tt>,
<tt>ascii:DEVICE</tt>, <tt>enron-rtu:DEVICE</tt>, <tt>enron-ascii:DEVICE</tt>,
<tt>rtu+tcp://HOST:PORT</tt>, <tt>ascii+tcp://HOST:PORT</tt> or
<tt>tls://HOST[:PORT]?ca=FILE&amp;cert=FILE&amp;key=FILE</tt>, with
<tt>?baud=&amp;parity=none|odd|even&amp;bits=&amp;stop=&amp;timeout=MS</tt> where they apply. Other
programs can drive Quorvel64 over D-Bus (service <tt>Quorvel64.Application</tt>).</p>

<h3><a name="keys"></a>Keys</h3>
<p>Ctrl+N new window, Ctrl+O open, Ctrl+S save, Ctrl+P print, F6 and Shift+F6 move between the
definition bar and the data, F1 this guide.</p>
<p>In the data: the arrow keys move the marked point down and up a column and across to the next
column, Page Up and Page Down by a window's columns, Home and End to the first and last point; Shift
with them selects, Ctrl moves the mark alone, Space selects the marked point (Ctrl+Space adds or
removes it), Ctrl+A selects all. Enter or F2 writes the marked point. Ctrl+C copies the selected points
as "address, tab, value" lines in the window's format; Edit &gt; Copy All copies every point. In the
Preset Regs list, Ctrl+V or Paste fills the rows from the clipboard's lines.</p>
</body></html>)");
}
