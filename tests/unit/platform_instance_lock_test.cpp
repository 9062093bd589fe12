/*
 * Exercises the POSIX pieces for keeping one instance and talking to it: a lock file that records
 * its holder's pid, a Unix socket that identifies its peer, and process queries. Both sides of
 * each exchange live in this one process, so the expected pids and users are its own.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "log_capture.hpp"
#include "platform/posix/instance_lock.hpp"

namespace {

TEST(InstanceLock, OneHolderAtATimeAndItNamesItself) {
    TempDir dir;
    // Two separate opens of one file; their locks must exclude each other even within a single
    // process.
    auto first = platform::posix::FileLock::open(dir / "x-sim.lock");
    auto second = platform::posix::FileLock::open(dir / "x-sim.lock");
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->try_lock());
    first->write_pid(::getpid());
    EXPECT_FALSE(second->try_lock());
    EXPECT_FALSE(second->lock_within(std::chrono::milliseconds(30)));
    // The pid is readable through the handle that failed to get the lock.
    EXPECT_EQ(second->holder(), ::getpid());
    first->unlock();
    EXPECT_TRUE(second->lock_within(std::chrono::milliseconds(1000)));
}

TEST(InstanceLock, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    TempDir dir;
    std::filesystem::create_symlink(dir / "elsewhere", dir / "x-sim.lock");
    EXPECT_FALSE(platform::posix::FileLock::open(dir / "x-sim.lock"));
    // The link dangles, so an open that followed it with creation enabled would leave this file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

TEST(InstanceSocket, APeerIsKnownByItsUserAndBytesRoundTrip) {
    TempDir dir;
    auto path = dir / "x-siw.sock";
    auto listening = platform::posix::listen_socket(path);
    ASSERT_TRUE(listening);
    EXPECT_TRUE(platform::posix::is_socket(path));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto client = platform::posix::connect_socket(path);
    ASSERT_TRUE(client);
    int served = -1;
    // Retries for about a second, 100 tries 10 ms apart, so a listener that does not block is also
    // handled.
    for (int i = 0; i < 100 && served < 0; ++i) {
        served = ::accept(*listening, nullptr, nullptr);
        if (served < 0) ::usleep(10000);
    }
    ASSERT_GE(served, 0);
    EXPECT_EQ(platform::posix::peer_uid(served), ::geteuid());
    const unsigned char byte = 'R';
    ASSERT_TRUE(platform::posix::write_all(served, &byte, 1, std::chrono::milliseconds(1000)));
    EXPECT_EQ(platform::posix::read_byte(*client, std::chrono::milliseconds(1000)), 'R');
    ::close(served);
    // The peer went away: no byte, no wait.
    EXPECT_EQ(platform::posix::read_byte(*client, std::chrono::milliseconds(1000)), std::nullopt);
    ::close(*client);
    ::close(*listening);
}

TEST(InstanceProcess, ThisProcessIsKnownByItsExecutableAndUser) {
    // The expected name is that of the test binary, so renaming the binary breaks this check.
    EXPECT_EQ(platform::posix::process_executable_name(::getpid()), "quillora_unit");
    EXPECT_EQ(platform::posix::process_uid(::getpid()), ::getuid());
    EXPECT_FALSE(platform::posix::process_ended(::getpid()));
    // This number is above the highest pid Linux hands out, so no running process can have it.
    EXPECT_TRUE(platform::posix::process_ended(0x3FFFFFFF));
}

}  // namespace
