/*
 * Claims a serial device for one program with three layered locks: a UUCP-style lock file in a
 * settable lock folder, a flock on the opened descriptor, and TIOCEXCL on the tty. Every refusal
 * becomes a readable message that names the holding process when one can be found. open first
 * drops any earlier claim, then checks the node and any lock file named after the given path. It
 * creates the usual lock file by linking a temporary file into place, then opens, flocks and
 * checks the device. The lock file path is the only state an object keeps, and release removes
 * that file only while it still names this process.
 */
#include "LineClaim.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mbmaster {

namespace {

// Guards g_lockDir, which open reads and setLockDirectory may change from any thread.
std::mutex g_lockDirMutex;
std::string g_lockDir = "/run/lock";

// A short text file of the system (/proc, a lock file): at most `limit` bytes.
std::string readSmallFile(const std::string& path, size_t limit = 256)
{
    // O_NOFOLLOW stops a symbolic link in place of a lock file from being followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    std::string text(limit, '\0');
    ssize_t n;
    do
        n = ::read(fd, text.data(), limit);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    // One read call of at most limit bytes. An error or an empty file gives an empty string.
    text.resize(n > 0 ? size_t(n) : 0);
    return text;
}

// Resolution failing, as for a device that has gone away, gives back the path unchanged.
std::string realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// The process id in a lock file: ten ASCII digits and a newline (HDB UUCP), or a 4-byte binary int
// (older UUCP). -1 when there is none.
long lockFilePid(const std::string& file)
{
    const std::string text = readSmallFile(file, 64);
    // Four bytes with a control character at either end count as a binary pid in host order.
    if (text.size() == 4 && (text[0] < ' ' || text[3] < ' ')) {
        int32_t binary = 0;
        std::memcpy(&binary, text.data(), 4);
        return binary > 0 ? binary : -1;
    }
    char* end = nullptr;
    // strtol skips leading spaces, so "      1234\n" gives 1234. Text with no digits gives -1.
    const long pid = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && pid > 0 ? pid : -1;
}

bool processAlive(long pid)
{
    // Signal 0 sends nothing. EPERM still counts as alive, since that process exists under another
    // user, and the -1 from the lookups is never alive.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// The process that holds a flock on the device node, from /proc/locks.
long flockHolder(const struct stat& node)
{
    // The key is the form /proc/locks uses: hex major and minor of the node's filesystem, then the
    // decimal inode. Major 0, minor 5 and inode 567 give "00:05:567".
    const std::string locks = readSmallFile("/proc/locks", 1 << 20);
    char want[64];
    std::snprintf(want, sizeof want, "%02x:%02x:%llu", major(node.st_dev), minor(node.st_dev),
                  static_cast<unsigned long long>(node.st_ino));
    size_t start = 0;
    while (start < locks.size()) {
        size_t end = locks.find('\n', start);
        if (end == std::string::npos)
            end = locks.size();
        const std::string line = locks.substr(start, end - start);
        start = end + 1;
        // "1: FLOCK  ADVISORY  WRITE 1234 00:05:567 0 EOF"; waiting locks carry "->" and hold nothing.
        if (line.find("FLOCK") == std::string::npos || line.find("->") != std::string::npos)
            continue;
        std::vector<std::string> fields;
        size_t p = 0;
        while (p < line.size()) {
            while (p < line.size() && line[p] == ' ')
                ++p;
            const size_t q = line.find(' ', p);
            if (p < line.size())
                fields.push_back(line.substr(p, q == std::string::npos ? std::string::npos : q - p));
            p = q == std::string::npos ? line.size() : q;
        }
        // Fields are split on runs of spaces. Field 4 is the pid and field 5 the device key.
        if (fields.size() >= 6 && fields[5] == want)
            return std::strtol(fields[4].c_str(), nullptr, 10);
    }
    return -1;
}

// A process other than this one with the device open (as fuser finds it); -1 when there is none.
long openedBy(const std::string& device)
{
    // Stops at the first process found. Names that are not all digits are skipped, and so is this
    // process, so its own descriptors never count. fd folders it cannot open are skipped as well,
    // so processes of other users go unseen.
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return -1;
    long found = -1;
    const long self = long(::getpid());
    while (found < 0) {
        const dirent* entry = ::readdir(proc);
        if (!entry)
            break;
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == self)
            continue;
        const std::string fdDir = "/proc/" + std::string(entry->d_name) + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds)
            continue; // another user's process: not ours to look into
        while (const dirent* fd = ::readdir(fds)) {
            char target[PATH_MAX];
            const ssize_t n = ::readlink((fdDir + "/" + fd->d_name).c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, size_t(n)) == device) {
                found = pid;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

// minicom names its lock file after the name it was given, symbolic links not followed
// (LCK..usb-FTDI_…-if00-port0 for a by-id name): such a file is honoured as well as the usual one.
std::string givenLockName(const std::string& path)
{
    // Only the last path component is used, with no resolving: "/dev/serial/by-id/x" gives
    // "LCK..x".
    const size_t slash = path.rfind('/');
    return "LCK.." + (slash == std::string::npos ? path : path.substr(slash + 1));
}

std::string inUse(const std::string& path, const std::string& holder)
{
    // For example, "/dev/ttyUSB0 is in use (by process 42, cat)".
    return path + " is in use" +
           (holder.empty() ? std::string(" by another program") : " (by " + holder + ")");
}

} // namespace

// The source is left with an empty path, so its own release does nothing.
LineClaim::LineClaim(LineClaim&& other) noexcept : m_lockFile(std::exchange(other.m_lockFile, {})) {}

LineClaim& LineClaim::operator=(LineClaim&& other) noexcept
{
    if (this != &other) {
        // Drops this object's own lock file first, so it is not left behind.
        release();
        m_lockFile = std::exchange(other.m_lockFile, {});
    }
    return *this;
}

// Only later opens use the new folder; a claim already made keeps its full path.
void LineClaim::setLockDirectory(const std::string& folder)
{
    std::lock_guard lock(g_lockDirMutex);
    g_lockDir = folder;
}

std::string LineClaim::lockDirectory()
{
    std::lock_guard lock(g_lockDirMutex);
    return g_lockDir;
}

// Symbolic links are resolved, then "/dev/" is dropped, or else only the last component is kept.
// Any slash left becomes '_', so /dev/pts/3 gives "LCK..pts_3".
std::string LineClaim::lockName(const std::string& devicePath)
{
    std::string device = realPath(devicePath);
    const std::string dev = "/dev/";
    if (device.compare(0, dev.size(), dev) == 0)
        device.erase(0, dev.size());
    else if (const size_t slash = device.rfind('/'); slash != std::string::npos)
        device.erase(0, slash + 1);
    for (char& c : device) {
        if (c == '/')
            c = '_';
    }
    return "LCK.." + device;
}

// Dead processes and -1 give an empty string, so callers can try one source after another. The
// trailing newline of comm is stripped, giving for example "process 1234, cat".
std::string LineClaim::describeProcess(long pid)
{
    if (!processAlive(pid))
        return {};
    std::string name = readSmallFile("/proc/" + std::to_string(pid) + "/comm", 64);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0'))
        name.pop_back();
    return "process " + std::to_string(pid) + (name.empty() ? std::string() : ", " + name);
}

// Sources are tried in order: the usual lock file, the given-name lock file, the flock holder,
// then the scan of open descriptors. The first live process wins, and no holder gives an empty
// string.
std::string LineClaim::holderOf(const std::string& devicePath)
{
    for (const std::string& name : {lockName(devicePath), givenLockName(devicePath)}) {
        if (std::string who = describeProcess(lockFilePid(lockDirectory() + "/" + name)); !who.empty())
            return who;
    }
    struct stat node
    {};
    if (::stat(devicePath.c_str(), &node) == 0) {
        if (std::string who = describeProcess(flockHolder(node)); !who.empty())
            return who;
    }
    return describeProcess(openedBy(realPath(devicePath)));
}

// Turns an errno from stat or open into a message. Permission errors name the node's group,
// falling back to the numeric gid when lookup fails. A root group, or none found, gives the
// root-only text.
std::string LineClaim::openFailure(const std::string& path, int err)
{
    switch (err) {
    case EACCES:
    case EPERM: {
        struct stat node
        {};
        std::string group;
        if (::stat(path.c_str(), &node) == 0) {
            group = std::to_string(node.st_gid);
            struct group entry
            {};
            struct group* found = nullptr;
            std::vector<char> buffer(4096);
            if (::getgrgid_r(node.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
                group = found->gr_name;
        }
        if (group.empty() || group == "root" || group == "0")
            return "permission denied on " + path + ": only root may open it; ask your administrator";
        return "permission denied on " + path + ": it belongs to group " + group +
               "; add your user to it (sudo adduser $USER " + group + ") and log in again";
    }
    case ENOENT:
        return path + " is gone: no such device (unplugged, or another name)";
    case ENXIO:
    case ENODEV:
    case EIO:
        return path + " is gone: no device answers behind it (unplugged, or its driver unloaded)";
    case EBUSY:
        // Only this case pays for the holder search.
        return inUse(path, holderOf(path));
    case EISDIR:
    case ENOTTY:
        return path + " is not a serial device";
    default:
        return path + ": " + std::strerror(err);
    }
}

// Returns a descriptor, or -1 with error filled in. Calling release first means a reused object
// never holds two lock files.
int LineClaim::open(const std::string& path, std::string& error)
{
    release();
    struct stat node
    {};
    if (::stat(path.c_str(), &node) != 0) {
        error = openFailure(path, errno);
        return -1;
    }
    if (!S_ISCHR(node.st_mode)) {
        error = path + " is not a serial device";
        return -1;
    }

    // The UUCP lock file: made under a name of our own, then linked into place, so that two programs
    // never both believe they made it. A folder we may not write to (another distribution's rules)
    // leaves this claim out; the other two still hold.
    const std::string folder = lockDirectory();
    const std::string lockFile = folder + "/" + lockName(path);
    // The two names differ for a symbolic link or a path outside /dev. A live owner in the
    // given-name file blocks the open, while a stale one is left in place.
    if (const std::string given = folder + "/" + givenLockName(path); given != lockFile) {
        if (const long owner = lockFilePid(given); processAlive(owner)) {
            error = inUse(path, describeProcess(owner));
            return -1;
        }
    }
    // The temporary file sits in the same folder, since link needs both names on one filesystem.
    const std::string ownFile = folder + "/LTMP." + std::to_string(::getpid());
    // At most three rounds, each re-reading the owner. EEXIST from link means another program
    // placed its file first, and the next round checks whether it lives. Any other failure, such
    // as a folder that cannot be written, ends the loop with no lock file, and the open goes on
    // without it.
    for (int attempt = 0; attempt < 3 && m_lockFile.empty(); ++attempt) {
        const long owner = lockFilePid(lockFile);
        if (processAlive(owner)) {
            error = inUse(path, describeProcess(owner));
            return -1;
        }
        // A dead owner, or a file with no readable pid, is removed as stale.
        if (owner > 0 || ::access(lockFile.c_str(), F_OK) == 0)
            ::unlink(lockFile.c_str()); // stale: its process is gone (or it names none)
        const int fd = ::open(ownFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            break;
        char text[16];
        // Ten-wide pid plus newline, 11 bytes, the HDB form lockFilePid reads back.
        const int n = std::snprintf(text, sizeof text, "%10ld\n", long(::getpid()));
        const bool written = ::write(fd, text, size_t(n)) == n;
        ::close(fd);
        const bool linked = written && ::link(ownFile.c_str(), lockFile.c_str()) == 0;
        // Saved before unlink can change errno.
        const int why = errno;
        ::unlink(ownFile.c_str());
        if (linked)
            m_lockFile = lockFile;
        else if (!written || why != EEXIST)
            break;
    }

    // O_NOCTTY keeps the device from becoming the controlling terminal. O_NONBLOCK stops the open
    // from waiting for carrier.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno;
        release();
        error = openFailure(path, why);
        return -1;
    }
    // Only EWOULDBLOCK counts as held. Any other flock error is passed over and the open goes on.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        release();
        error = inUse(path, holderOf(path));
        return -1;
    }
    // tcgetattr failing means no tty driver is behind the node. Each failure after the lock file
    // is made calls release.
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        ::close(fd);
        release();
        error = path + " is not a serial device";
        return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

// Checks that the file still names this process before unlinking it.
void LineClaim::release()
{
    if (m_lockFile.empty())
        return;
    // Only our own: a file that another process has put there since is left alone.
    if (lockFilePid(m_lockFile) == long(::getpid()))
        ::unlink(m_lockFile.c_str());
    m_lockFile.clear();
}

} // namespace mbmaster
