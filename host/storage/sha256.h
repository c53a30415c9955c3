#pragma once
// Streamed SHA-256 (OpenSSL EVP), so files and downloads are digested piece by
// piece and never held whole for the digest's sake.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

struct evp_md_ctx_st;

namespace quorvane::storage {

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    // Lower-case hexadecimal, 64 characters. Ends the computation.
    std::string hexDigest();

  private:
    evp_md_ctx_st* context_;
};

std::string sha256Hex(std::span<const std::uint8_t> bytes);

// Digest of a whole file read in 64 KiB pieces; nullopt when it cannot be opened or read.
std::optional<std::string> fileSha256(const std::filesystem::path& path);

}  // namespace quorvane::storage
