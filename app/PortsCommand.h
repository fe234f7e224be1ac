#pragma once

// `quorvel64 ports [--json]`: the serial devices present and the COM numbers of the port map, as the
// Connection Details dialog lists them. argv[0] is "ports".
int runPortsCommand(int argc, char* argv[]);
