#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "app/handover.hpp"
#include "log_capture.hpp"
#include "platform/posix/instance_lock.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

app::FrameHeader header_of(const Bytes& frame) {
    return app::read_frame_header(
        std::span<const std::uint8_t, app::kHandoverHeader>(frame.data(), app::kHandoverHeader));
}

tl::expected<app::Handover, std::string> decode_frame(const Bytes& frame) {
    return app::decode_handover_body(
        std::span<const std::uint8_t>(frame).subspan(app::kHandoverHeader));
}

TEST(Handover, FolderAndArgumentsArriveWholeWhateverTheyHold) {
    const app::Handover cases[] = {
        {"/home/ann", {"/usr/bin/quillora"}},
        {"", {}},
        {"/tmp/a|b", {"quillora", "x|y", "|", ""}},  // a separator inside never splits
        {"/srv/数据", {"quillora", "--ä", std::string("nul\0inside", 10)}},
    };
    for (const auto& handover : cases) {
        auto frame = app::encode_handover(handover);
        auto header = header_of(frame);
        EXPECT_EQ(header.kind, app::kHandoverKind);
        EXPECT_EQ(header.body_length, frame.size() - app::kHandoverHeader);
        auto decoded = decode_frame(frame);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(*decoded, handover);
    }
}

TEST(Handover, BodiesThatDoNotHoldTogetherAreRefused) {
    auto good = app::encode_handover({"/home", {"quillora", "a"}});
    Bytes body(good.begin() + app::kHandoverHeader, good.end());
    struct Case {
        const char* name;
        Bytes body;
    };
    auto cut = [&](std::size_t n) { return Bytes(body.begin(), body.begin() + n); };
    auto with_trailer = body;
    with_trailer.push_back(0);
    Bytes huge_count = cut(4 + 5);  // folder "/home", then a count of 2^32-1
    for (int i = 0; i < 4; ++i) huge_count.push_back(0xFF);
    Bytes long_folder{0xFF, 0xFF, 0xFF, 0x7F, 'x'};
    const Case cases[] = {
        {"empty", {}},
        {"folder length only", cut(3)},
        {"folder cut short", long_folder},
        {"no count", cut(9)},
        {"argument cut short", cut(body.size() - 1)},
        {"bytes after the last argument", with_trailer},
        {"more arguments than bytes", huge_count},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(app::decode_handover_body(c.body)) << c.name;
    }
}

TEST(Handover, InvalidUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"bad\xFFtail", "bad\xEF\xBF\xBDtail"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a lone surrogate
        {"cut\xE6\x95", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::to_valid_utf8(c.in), c.out) << c.in;
}

TEST(InstanceLock, OneHolderAtATimeAndItNamesItself) {
    TempDir dir;
    auto first = platform::posix::FileLock::open(dir / "x-sim.lock");
    auto second = platform::posix::FileLock::open(dir / "x-sim.lock");
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->try_lock());
    first->write_pid(::getpid());
    EXPECT_FALSE(second->try_lock());
    EXPECT_FALSE(second->lock_within(std::chrono::milliseconds(30)));
    EXPECT_EQ(second->holder(), ::getpid());
    first->unlock();
    EXPECT_TRUE(second->lock_within(std::chrono::milliseconds(1000)));
}

TEST(InstanceLock, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    TempDir dir;
    std::filesystem::create_symlink(dir / "elsewhere", dir / "x-sim.lock");
    EXPECT_FALSE(platform::posix::FileLock::open(dir / "x-sim.lock"));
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
    EXPECT_EQ(platform::posix::process_executable_name(::getpid()), "quillora_unit");
    EXPECT_EQ(platform::posix::process_uid(::getpid()), ::getuid());
    EXPECT_FALSE(platform::posix::process_ended(::getpid()));
    EXPECT_TRUE(platform::posix::process_ended(0x3FFFFFFF));
}

}  // namespace
