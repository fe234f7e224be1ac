#pragma once

// `quorvel64 write CONNECTION ...`: one coil, register or mask write, or a raw command, sent the way a
// scan window sends it; prints the status text when it fails. argv[0] is "write".
int runWriteCommand(int argc, char* argv[]);
