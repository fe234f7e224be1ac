// The logging category "mbmaster.frame": hex dumps of every frame sent and every chunk received, on
// stderr, off by default. Switched on the way Qt categories are, without Qt:
// QT_LOGGING_RULES="mbmaster.frame=true" (or "mbmaster.frame.debug=true").
#pragma once

#include <cstddef>
#include <cstdint>

namespace mbmaster {

bool frameLogEnabled();
void frameLog(long long handle, const char* what, const uint8_t* data, size_t size);

} // namespace mbmaster
