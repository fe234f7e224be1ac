#pragma once

#include "link/CommandLine.h"

// `quorvel64 ports [--json]`: the serial devices present and the COM numbers of the port map, as the
// Connection Details dialog lists them. argv[0] is "ports".
int runPortsCommand(int argc, char* argv[]);
// Its options, for the manual page and the completion.
CCommandLine portsCommandLine();
