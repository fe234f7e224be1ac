// One program per serial line, on socat ptys: the lock file, flock and the messages that say what to do.
#include "LineClaim.h"

#include "peers/PtyPair.h"
#include "peers/Subprocess.h"

#include "mbmaster/mbmaster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using mbmaster::LineClaim;
using testing::HasSubstr;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string pidText(long pid)
{
    char text[16];
    std::snprintf(text, sizeof text, "%10ld\n", pid);
    return text;
}

// Lock files go to a folder of the test's own, so that tests never meet real ones.
class LineClaimTest : public ::testing::Test
{
protected:
    void SetUp() override { LineClaim::setLockDirectory(locks.path()); }
    void TearDown() override { LineClaim::setLockDirectory("/run/lock"); }

    std::string lockFileOf(const std::string& device) const
    {
        return locks.file(LineClaim::lockName(device));
    }

    peers::TempDir locks;
    peers::PtyPair line;
};

} // namespace

TEST(LineClaimNames, LockNamesFollowTheUucpConvention)
{
    peers::TempDir dir;
    const std::string link = dir.file("usb-FTDI_FT232R_USB_UART_A1-if00-port0");
    std::filesystem::create_symlink("/dev/null", link);
    EXPECT_EQ(LineClaim::lockName("/dev/ttyUSB0"), "LCK..ttyUSB0");
    EXPECT_EQ(LineClaim::lockName("/dev/pts/3"), "LCK..pts_3");
    EXPECT_EQ(LineClaim::lockName(link), "LCK..null"); // the device behind a stable name
}

// What is wrong, and what to do, for a path that cannot be a line.
TEST(LineClaimErrors, PathsThatAreNoLine)
{
    peers::TempDir dir;
    writeFile(dir.file("regular"), "not a device");
    std::filesystem::create_symlink(dir.file("missing"), dir.file("dangling"));
    struct Case
    {
        std::string path;
        const char* message;
    };
    const std::vector<Case> cases = {
        {dir.file("missing"), " is gone: no such device (unplugged, or another name)"},
        {dir.file("dangling"), " is gone: no such device (unplugged, or another name)"},
        {"/dev/null", " is not a serial device"},
        {dir.file("regular"), " is not a serial device"},
        {dir.path(), " is not a serial device"},
    };
    for (const Case& c : cases) {
        LineClaim claim;
        std::string error;
        EXPECT_EQ(claim.open(c.path, error), -1) << c.path;
        EXPECT_EQ(error, c.path + c.message) << c.path;
        EXPECT_TRUE(claim.lockFile().empty()) << c.path;
    }
}

TEST(LineClaimErrors, PermissionDeniedNamesTheGroup)
{
    peers::TempDir dir;
    const std::string device = dir.file("ttyFake");
    writeFile(device, "");
    const group* dialout = getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    ASSERT_EQ(::chown(device.c_str(), 0, dialout->gr_gid), 0);
    EXPECT_EQ(LineClaim::openFailure(device, EACCES), "permission denied on " + device +
                                                          ": it belongs to group dialout; add your user to "
                                                          "it (sudo adduser $USER dialout) and log in again");
    ASSERT_EQ(::chown(device.c_str(), 0, 0), 0);
    EXPECT_THAT(LineClaim::openFailure(device, EACCES), HasSubstr("only root may open it"));
}

// The real thing: a user outside the group opens a line of group dialout.
TEST_F(LineClaimTest, PermissionDeniedForAUserOutsideTheGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    // The pty itself: the test's folders are closed to other users.
    const std::string device = std::filesystem::canonical(line.masterPath()).string();
    const std::string real = device;
    const group* dialout = getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    ASSERT_EQ(::chown(real.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(real.c_str(), 0660), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // nobody, in no group
        const gid_t none = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(none) != 0 || ::setuid(65534) != 0)
            _exit(2);
        LineClaim claim;
        std::string error;
        const int fd = claim.open(device, error);
        const ssize_t n = ::write(pipeFds[1], error.data(), error.size());
        _exit(fd < 0 && n >= 0 ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string error(512, '\0');
    const ssize_t n = ::read(pipeFds[0], error.data(), error.size());
    error.resize(n > 0 ? size_t(n) : 0);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(error, "permission denied on " + device +
                         ": it belongs to group dialout; add your user to it (sudo adduser $USER dialout) "
                         "and log in again");
}

// A second claim on a line, in this process, is refused and names this process; the lock file holds
// the process id as HDB UUCP writes it, and goes with the claim.
TEST_F(LineClaimTest, SecondClaimIsRefusedUntilTheFirstEnds)
{
    const std::string device = line.masterPath();
    LineClaim first;
    std::string error;
    const int fd = first.open(device, error);
    ASSERT_GE(fd, 0) << error;
    EXPECT_EQ(first.lockFile(), lockFileOf(device));
    EXPECT_EQ(readFile(lockFileOf(device)), pidText(::getpid()));

    LineClaim second;
    EXPECT_EQ(second.open(device, error), -1);
    EXPECT_EQ(error, device + " is in use (by process " + std::to_string(::getpid()) + ", " +
                         readFile("/proc/self/comm").substr(0, readFile("/proc/self/comm").size() - 1) + ")");

    ::close(fd);
    first.release();
    EXPECT_FALSE(std::filesystem::exists(lockFileOf(device)));
    const int again = second.open(device, error);
    EXPECT_GE(again, 0) << error;
    ::close(again);
}

// Lock files of other programs: a live one is honoured (also minicom's, named after the name it was
// given), a dead one is taken over.
TEST_F(LineClaimTest, LockFilesOfOtherPrograms)
{
    peers::Subprocess sleeper({"/bin/sleep", "60"});
    // The refusal names the holder by its program: wait until the child has become sleep.
    ASSERT_TRUE(peers::waitUntil(
        [&] { return readFile("/proc/" + std::to_string(sleeper.pid()) + "/comm") == "sleep\n"; }));
    const int32_t pid = sleeper.pid();
    const std::string binaryPid(reinterpret_cast<const char*>(&pid), sizeof pid);
    const std::string device = line.masterPath();
    const std::string givenName = locks.file("LCK.." + std::filesystem::path(device).filename().string());
    struct Case
    {
        std::string file;
        std::string content;
        bool refused;
    };
    const std::vector<Case> cases = {
        {lockFileOf(device), pidText(sleeper.pid()), true},
        {givenName, pidText(sleeper.pid()), true},
        {lockFileOf(device), binaryPid, true},           // the older binary form
        {lockFileOf(device), pidText(999999999), false}, // its process is gone
        {lockFileOf(device), "garbage\n", false},
    };
    for (const Case& c : cases) {
        writeFile(c.file, c.content);
        LineClaim claim;
        std::string error;
        const int fd = claim.open(device, error);
        if (c.refused) {
            EXPECT_EQ(fd, -1) << c.file;
            EXPECT_EQ(error, device + " is in use (by process " + std::to_string(sleeper.pid()) + ", sleep)");
        } else {
            EXPECT_GE(fd, 0) << c.file << ": " << error;
            EXPECT_EQ(readFile(lockFileOf(device)), pidText(::getpid()));
            ::close(fd);
        }
        claim.release();
        std::filesystem::remove(c.file);
    }
}

// picocom and pyserial's exclusive mode hold the line with flock; flock(1) does the same.
TEST_F(LineClaimTest, FlockOfAnotherProcessIsHonoured)
{
    const std::string device = line.masterPath();
    peers::Subprocess holder({"/usr/bin/flock", "--exclusive", device, "/bin/sleep", "60"});
    ASSERT_TRUE(peers::waitUntil([&] { return !LineClaim::holderOf(device).empty(); }));
    LineClaim claim;
    std::string error;
    EXPECT_EQ(claim.open(device, error), -1);
    EXPECT_EQ(error, device + " is in use (by process " + std::to_string(holder.pid()) + ", flock)");
    EXPECT_TRUE(claim.lockFile().empty());
    EXPECT_FALSE(std::filesystem::exists(lockFileOf(device)));
}

// After our claim, programs that honour flock or the lock file stay off the line (flock(1) stands in
// for picocom), and the kernel refuses others with EBUSY (TIOCEXCL) unless they are root.
TEST_F(LineClaimTest, OtherProgramsMeetOurClaim)
{
    const std::string device = line.masterPath();
    LineClaim claim;
    std::string error;
    const int fd = claim.open(device, error);
    ASSERT_GE(fd, 0) << error;
    const int status =
        std::system(("/usr/bin/flock --exclusive --nonblock " + device + " /bin/true").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    ::close(fd);
}

// The library's connect call says why it did not open the line.
TEST_F(LineClaimTest, ConnectCallsTellWhy)
{
    MbSerialSettings settings{};
    settings.baudRate = 19200;
    settings.wordLength = 8;
    const std::string device = line.masterPath();
    MbSetComPortPath(30, device.c_str());
    const MbHandle first = ConnectRTU(30, 1000, &settings);
    ASSERT_NE(first, -1);
    char text[256] = {};
    EXPECT_EQ(GetOpenError(text, sizeof text), 0);
    EXPECT_EQ(ConnectASCII(30, 1000, &settings), -1);
    ASSERT_GT(GetOpenError(text, sizeof text), 0);
    EXPECT_THAT(std::string(text),
                HasSubstr(device + " is in use (by process " + std::to_string(::getpid())));
    CloseConnection(first);
    // The claim ends with the connection: the line opens again.
    ASSERT_TRUE(peers::waitUntil([&] { return !std::filesystem::exists(lockFileOf(device)); }));
    const MbHandle again = ConnectRTU(30, 1000, &settings);
    EXPECT_NE(again, -1);
    CloseConnection(again);
    MbSetComPortPath(30, "/dev/null");
    EXPECT_EQ(ConnectRTU(30, 1000, &settings), -1);
    GetOpenError(text, sizeof text);
    EXPECT_EQ(std::string(text), "/dev/null is not a serial device");
    MbSetComPortPath(30, "");
}
