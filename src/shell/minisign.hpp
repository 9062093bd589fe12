#pragma once

// Signatures in the minisign format: a public key "Ed" + key id + Ed25519 key, and a
// signature file whose first signature covers the file (or, for "ED", its BLAKE2b-512
// digest) and whose global signature covers that signature and the trusted comment.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace shell::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = true;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The key file's text, or that text in base64 (as build settings carry it).
base::Result<PublicKey> parse_public_key(std::string_view text);
// The signature file's text, or that text in base64 (as release manifests carry it).
base::Result<Signature> parse_signature(std::string_view text);

// The key id as minisign prints it (hex of the little-endian number).
std::string key_id_text(const KeyId& id);

// Reads the file from its start through the descriptor and checks, in turn, the key
// id, the signature over its bytes and the global signature.
base::Result<void> verify_fd(const PublicKey& key, const Signature& signature, int fd);
base::Result<void> verify_bytes(const PublicKey& key, const Signature& signature,
                                std::span<const std::uint8_t> bytes);

}  // namespace shell::minisign
