#pragma once
// The four MNIST files the host knows: the names the interface asks for (key),
// the names on the mirrors and in the "mnist" folder (file), and the digest and
// size that prove a copy intact. Every list built from it keeps this order.
//
// Each file is accepted in a second form: uncompressed, as many tools keep MNIST.
// That form is proved by the digest of the decompressed content, which is the same
// whoever compressed it, and lives in the "mnist" folder under its own name.

#include <cstdint>
#include <span>
#include <string>

namespace quorvane::storage {

struct MnistFile {
    std::string key;
    std::string file;
    std::string sha256;  // lower-case hexadecimal
    std::uint64_t size;  // bytes, compressed
    std::string uncompressedFile = {};
    std::string uncompressedSha256 = {};  // of the decompressed content, lower-case hexadecimal
    std::uint64_t uncompressedSize = 0;
};

std::span<const MnistFile> mnistCatalogue();

// One of the two forms of a row: its name in the "mnist" folder and what proves it.
struct MnistForm {
    const char* name;  // "gzip" or "uncompressed", as the status record says
    const std::string& file;
    const std::string& sha256;
    std::uint64_t size;
};

MnistForm gzipForm(const MnistFile& row);
MnistForm uncompressedForm(const MnistFile& row);
// Rows made by tests may know the gzip form only.
bool hasUncompressedForm(const MnistFile& row);

// Exact, case-sensitive look-up; nullptr for an unknown key.
const MnistFile* findMnistFile(std::span<const MnistFile> catalogue, const std::string& key);

}  // namespace quorvane::storage
