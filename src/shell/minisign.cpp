/*
 * Parses minisign public keys and signatures and checks data against them with libsodium. Both
 * verify functions first check the key id and the signed trusted comment, so a wrong key is
 * reported before any data is hashed or read. The data check follows, over a 64-byte BLAKE2b
 * digest for prehashed signatures and over the raw bytes otherwise. The same content gives the
 * same verdict from memory or from a descriptor.
 */
#include "shell/minisign.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>
#include <sodium.h>

#include "base/base64.hpp"

namespace shell::minisign {
namespace {

using base::AppError;
using base::fail;

constexpr std::string_view kUntrusted = "untrusted comment:";
// The trailing space belongs to the prefix: the signed text starts right after it, so a stray
// space would break the global signature check.
constexpr std::string_view kTrusted = "trusted comment: ";

// The views point into the given text, which must outlive them. "a\r\nb\n" gives "a" and "b": a
// final newline adds no line, but blank lines in between are kept, so the fixed line positions
// used by the parsers hold.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    // The cast matters because std::isspace is undefined for negative char values.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    auto bytes = base::decode_base64(text);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// Files travel either as they are or base64-encoded whole; the plain form starts
// with its untrusted comment.
std::optional<std::string> plain_text(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    if (text.starts_with(kUntrusted)) return std::string(text);
    // Valid base64 is not enough: the decoded text must also begin with the untrusted comment, so
    // a bare key line is refused.
    auto bytes = decode(text);
    if (!bytes) return std::nullopt;
    std::string plain(bytes->begin(), bytes->end());
    if (!plain.starts_with(kUntrusted)) return std::nullopt;
    return plain;
}

bool sodium_ready() {
    // sodium_init gives 0 at first, 1 if it already ran and -1 on failure. The static keeps the
    // first result, so a failure is not retried.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

AppError mismatch() {
    return AppError::other("Update signature does not match the downloaded file");
}

base::Result<void> check_key_and_comment(const PublicKey& key, const Signature& signature) {
    if (!sodium_ready()) return fail(AppError::other("Signature library failed to start"));
    // Comparing ids only serves a clearer message; the proof lies in the signature checks.
    if (signature.key_id != key.key_id) {
        return fail(AppError::other(
            fmt::format("Update signature was made with key {}, not with the trusted key {}",
                        key_id_text(signature.key_id), key_id_text(key.key_id))));
    }
    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix, in that order: 66 bytes for the comment "v1". This ties the comment to this one
    // signature.
    std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                    key.key.data()) != 0) {
        return fail(
            AppError::other("Update signature's trusted comment is not signed by the "
                            "trusted key"));
    }
    return {};
}

// The message is the raw data or its digest; the caller picks by the prehashed flag, and the wrong
// choice shows up as a mismatch.
base::Result<void> check_message(const PublicKey& key, const Signature& signature,
                                 std::span<const std::uint8_t> message) {
    if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                    key.key.data()) != 0) {
        return fail(mismatch());
    }
    return {};
}

}  // namespace

std::string key_id_text(const KeyId& id) {
    std::string text;
    // The id is stored lowest byte first and printed highest first, as minisign shows it: bytes 01
    // to 08 become "0807060504030201".
    for (auto it = id.rbegin(); it != id.rend(); ++it) text += fmt::format("{:02X}", *it);
    return text;
}

base::Result<PublicKey> parse_public_key(std::string_view text) {
    auto broken = [](std::string_view why) {
        return fail(AppError::other(fmt::format("Malformed updater public key: {}", why)));
    };
    auto plain = plain_text(text);
    if (!plain) return broken("not a minisign public key");
    auto lines = lines_of(*plain);
    if (lines.size() < 2) return broken("no key line");
    auto bytes = decode(lines[1]);
    // 2 algorithm bytes, 8 of key id and 32 of key make 42. The exact size is what keeps the
    // indexing and copies below in bounds.
    if (!bytes || bytes->size() != 42) return broken("the key line has the wrong length");
    // Keys carry "Ed" even when their signatures are prehashed; only the signature's own marker
    // tells the two kinds apart.
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return broken("not an Ed25519 key");
    PublicKey key;
    std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, 32);
    return key;
}

base::Result<Signature> parse_signature(std::string_view text) {
    auto broken = [](std::string_view why) {
        return fail(AppError::other(fmt::format("Malformed update signature: {}", why)));
    };
    auto plain = plain_text(text);
    if (!plain) return broken("not a minisign signature");
    auto lines = lines_of(*plain);
    // In order: untrusted comment, signature, trusted comment, global signature. Lines after the
    // fourth are ignored.
    if (lines.size() < 4) return broken("lines are missing");
    auto bytes = decode(lines[1]);
    // 2 algorithm bytes, 8 of key id and 64 of signature make 74.
    if (!bytes || bytes->size() != 74) return broken("the signature line has the wrong length");
    Signature signature;
    // Only the case of the second letter differs: "Ed" signs the raw bytes, "ED" their BLAKE2b
    // digest.
    if ((*bytes)[0] == 'E' && (*bytes)[1] == 'd') {
        signature.prehashed = false;
    } else if ((*bytes)[0] == 'E' && (*bytes)[1] == 'D') {
        signature.prehashed = true;
    } else {
        return broken("unsupported signature algorithm");
    }
    std::memcpy(signature.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(signature.signature.data(), bytes->data() + 10, 64);
    if (!lines[2].starts_with(kTrusted)) return broken("no trusted comment");
    // Trailing spaces stay, since they count towards the signed text; one carriage return has
    // already been dropped by lines_of.
    signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    auto global = decode(lines[3]);
    // Unlike the signature line, this one has no algorithm or key id in front, so it is 64 bytes
    // exactly.
    if (!global || global->size() != 64) return broken("the global signature has the wrong length");
    std::memcpy(signature.global_signature.data(), global->data(), 64);
    return signature;
}

base::Result<void> verify_bytes(const PublicKey& key, const Signature& signature,
                                std::span<const std::uint8_t> bytes) {
    QUILLORA_TRY(check_key_and_comment(key, signature));
    if (!signature.prehashed) return check_message(key, signature, bytes);
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    // The null key and zero length select unkeyed hashing; the digest then takes the place of the
    // message.
    crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
    return check_message(key, signature, digest);
}

// Moves the descriptor's offset to the end of the file and leaves it open; closing it is up to the
// caller.
base::Result<void> verify_fd(const PublicKey& key, const Signature& signature, int fd) {
    QUILLORA_TRY(check_key_and_comment(key, signature));
    auto read_failed = [] {
        return fail(AppError::other(
            fmt::format("Failed to read the update download: {}", std::strerror(errno))));
    };
    // Starts from the beginning wherever an earlier write left the offset. A pipe cannot seek and
    // fails here.
    if (::lseek(fd, 0, SEEK_SET) != 0) return read_failed();
    std::vector<std::uint8_t> chunk(1 << 16);
    std::vector<std::uint8_t> whole;  // only for signatures over the raw bytes
    crypto_generichash_state state;
    // BLAKE2b mixes the output length into its starting state, so this must equal the size given
    // to the final call and the one verify_bytes uses.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    for (;;) {
        ssize_t got = ::read(fd, chunk.data(), chunk.size());
        // A signal interrupted the read before any data came; trying again loses nothing.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return read_failed();
        if (got == 0) break;
        auto size = static_cast<std::size_t>(got);
        if (signature.prehashed) {
            crypto_generichash_update(&state, chunk.data(), size);
        } else {
            // The verify call takes its message in one piece, so an unhashed download is held in
            // memory whole. Only the bytes just read are added, as a short read leaves old data at
            // the end of the chunk.
            whole.insert(whole.end(), chunk.begin(), chunk.begin() + got);
        }
    }
    if (!signature.prehashed) return check_message(key, signature, whole);
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    // An empty file is no error here: it yields the digest of empty input, and the signature
    // decides.
    crypto_generichash_final(&state, digest.data(), digest.size());
    return check_message(key, signature, digest);
}

}  // namespace shell::minisign
