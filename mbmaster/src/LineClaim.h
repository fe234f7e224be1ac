// One program per serial line: the claims that Linux serial programs make on a line, made and honoured.
#pragma once

#include <string>

namespace mbmaster {

/// A serial line held for this process alone, three ways at once, because Debian's serial programs
/// each honour a different one:
///  - the UUCP lock file /run/lock/LCK..ttyUSB0 holding our process id (minicom, cu, socat's lock=);
///  - flock(LOCK_EX) on the open device (picocom, pyserial's exclusive=True);
///  - TIOCEXCL, after which the kernel refuses any further open with EBUSY (screen, and everyone
///    else who is not root).
/// A line that another process (or another connection of this one) claims is refused with a message
/// that names the holder where it can be known. The lock file goes when the claim does.
class LineClaim
{
public:
    LineClaim() = default;
    ~LineClaim() { release(); }
    LineClaim(LineClaim&& other) noexcept;
    LineClaim& operator=(LineClaim&& other) noexcept;
    LineClaim(const LineClaim&) = delete;
    LineClaim& operator=(const LineClaim&) = delete;

    /// Opens `path` (O_RDWR, non-blocking) and claims it. Returns the descriptor, or -1 with `error`
    /// saying what is wrong and what to do: in use (by whom), permission denied (and the group that
    /// owns the device), gone, no serial device.
    int open(const std::string& path, std::string& error);
    /// Removes the lock file (the descriptor's claims end when it closes).
    void release();
    const std::string& lockFile() const { return m_lockFile; }

    /// The folder of the UUCP lock files, /run/lock; tests point it elsewhere.
    static void setLockDirectory(const std::string& folder);
    static std::string lockDirectory();
    /// "LCK..ttyUSB0" for /dev/ttyUSB0 (symbolic links followed), "LCK..pts_3" for /dev/pts/3.
    static std::string lockName(const std::string& devicePath);
    /// "process 1234, minicom" for a live process, else empty.
    static std::string describeProcess(long pid);
    /// Who holds the device: its lock file's process, a flock on it, or a process that has it open
    /// (other than this one). Empty when nobody can be named.
    static std::string holderOf(const std::string& devicePath);
    /// The message for an open that failed with `err` on `path`.
    static std::string openFailure(const std::string& path, int err);

private:
    std::string m_lockFile;
};

} // namespace mbmaster
