#pragma once

// `quorvel64 script FILE --connect CONNECTION [...]`: runs a test script through a scan document's
// raw-frame requests and prints one line per step. argv[0] is "script".
int runScriptCommand(int argc, char* argv[]);
