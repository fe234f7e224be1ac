/*
 * Writes hex dumps of frames to stderr, one line per call, when QT_LOGGING_RULES switches on the
 * "mbmaster.frame" rule.
 */
#include "FrameLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace mbmaster {

bool frameLogEnabled()
{
    // Read once per process, so later changes to the environment are not seen.
    static const bool enabled = [] {
        const char* rules = std::getenv("QT_LOGGING_RULES");
        return rules &&
               (std::strstr(rules, "mbmaster.frame=true") || std::strstr(rules, "mbmaster.frame.debug=true"));
    }();
    return enabled;
}

void frameLog(long long handle, const char* what, const uint8_t* data, size_t size)
{
    std::string line = "mbmaster.frame: " + std::to_string(handle) + " " + what + ":";
    // Room for a space, two hex digits and the terminator.
    char hex[4];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", data[i]);
        line += hex;
    }
    line += '\n';
    // The line is built whole and written with a single fputs.
    std::fputs(line.c_str(), stderr);
}

} // namespace mbmaster
