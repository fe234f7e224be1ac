#pragma once

// `quorvel64 dump [--kind KIND] FILE`: prints a document, settings, auto-start configuration or pattern
// file as JSON. argv[1] is "dump". Returns the process exit code.
int runDumpCommand(int argc, char* argv[]);

class CCommandLine;
// Its command line (for the manual page and completion).
CCommandLine dumpCommandLine();
