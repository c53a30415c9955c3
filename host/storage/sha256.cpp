/*
 * Computes SHA-256 digests through an OpenSSL context that each object creates ready for input and
 * frees when destroyed. Bytes arrive through successive updates, then one finishing call turns the
 * binary result into text. The one-shot and whole-file helpers run that same sequence on a local
 * object.
 */
#include "sha256.h"

#include <unistd.h>
#include <array>
#include <cerrno>
#include <stdexcept>
#include "file_io.h"

#include <openssl/evp.h>

namespace quorvane::storage {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
        // A constructor that throws never reaches the destructor, so the context is freed here;
        // EVP_MD_CTX_free accepts null.
        EVP_MD_CTX_free(context_);
        throw std::runtime_error("SHA-256 indisponible");
    }
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_); }

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("SHA-256 indisponible");
    }
}

std::string Sha256::hexDigest() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_, digest.data(), &length) != 1) {
        throw std::runtime_error("SHA-256 indisponible");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xa7 gives "a", then "7".
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0f]);
    }
    return hex;
}

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
    Sha256 digest;
    digest.update(bytes);
    return digest.hexDigest();
}

std::optional<std::string> fileSha256(const std::filesystem::path& path) {
    try {
        UniqueFd file = openRegularFile(path);
        Sha256 digest;
        std::array<std::uint8_t, 65536> piece;
        for (;;) {
            ssize_t count = ::read(file.get(), piece.data(), piece.size());
            // A signal interrupted the read before any byte arrived, so the read is repeated.
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return std::nullopt;
            if (count == 0) break;
            digest.update(std::span(piece.data(), static_cast<std::size_t>(count)));
        }
        // Only std::system_error becomes nullopt below; a failing digest throws a plain
        // std::runtime_error, which reaches the caller.
        return digest.hexDigest();
    } catch (const std::system_error&) {
        // Missing, a folder, or not a plain file: there is no digest to report.
        return std::nullopt;
    }
}

}  // namespace quorvane::storage
