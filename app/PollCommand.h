#pragma once

// `quorvel64 poll CONNECTION --slave N --type T --address A --length L [...]`: polls one block the way a
// scan window does and prints it as the data view shows it. argv[0] is "poll".
int runPollCommand(int argc, char* argv[]);
