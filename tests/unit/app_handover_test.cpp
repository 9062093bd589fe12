/*
 * Checks the byte format that carries a working folder and an argument list as one frame, a
 * fixed-size header followed by a body. Valid values must survive encoding and decoding unchanged,
 * and bodies whose lengths and contents disagree must be refused. A separate test covers the
 * repair of text that is not valid UTF-8.
 */
#include <gtest/gtest.h>

#include "app/handover.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The span has a fixed extent, so the frame must hold at least a whole header.
app::FrameHeader header_of(const Bytes& frame) {
    return app::read_frame_header(
        std::span<const std::uint8_t, app::kHandoverHeader>(frame.data(), app::kHandoverHeader));
}

tl::expected<app::Handover, std::string> decode_frame(const Bytes& frame) {
    return app::decode_handover_body(
        std::span<const std::uint8_t>(frame).subspan(app::kHandoverHeader));
}

TEST(Handover, FolderAndArgumentsArriveWholeWhateverTheyHold) {
    // The last argument is built with an explicit length of 10 (3 + 1 + 6), as it would otherwise
    // end at the embedded NUL.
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
        // The announced length covers the body alone, without the header.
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
    // Copies the first n bytes; n must not exceed the body's size.
    auto cut = [&](std::size_t n) { return Bytes(body.begin(), body.begin() + n); };
    auto with_trailer = body;
    with_trailer.push_back(0);
    // The body opens with a 4-byte length and the 5 bytes of the folder, so offset 9 is where the
    // argument count begins.
    Bytes huge_count = cut(4 + 5);  // folder "/home", then a count of 2^32-1
    for (int i = 0; i < 4; ++i) huge_count.push_back(0xFF);
    // Announces a folder of more than two thousand million bytes, in either byte order, while one
    // byte follows.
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
    // Each byte that cannot be used gets its own replacement character: the cut sequence E6 95
    // gives two, and the surrogate's three bytes give three.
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

}  // namespace
