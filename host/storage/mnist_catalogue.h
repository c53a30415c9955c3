#pragma once
// The four MNIST files the host knows: the names the interface asks for (key),
// the names on the mirrors and in the "mnist" folder (file), and the digest and
// size that prove a copy intact. Every list built from it keeps this order.

#include <cstdint>
#include <span>
#include <string>

namespace quorvane::storage {

struct MnistFile {
    std::string key;
    std::string file;
    std::string sha256;  // lower-case hexadecimal
    std::uint64_t size;  // bytes, compressed
};

std::span<const MnistFile> mnistCatalogue();

// Exact, case-sensitive look-up; nullptr for an unknown key.
const MnistFile* findMnistFile(std::span<const MnistFile> catalogue, const std::string& key);

}  // namespace quorvane::storage
