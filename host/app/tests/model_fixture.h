// A small model file as the engine writes it (784 → 4 → 10), for the tests of the commands that
// carry model files in and out.
#pragma once

#include <unistd.h>
#include <cstdint>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvane::app::testing {

// Builds the container in memory: a 4-byte header length, the JSON header padded with spaces, then
// the parameters as 4-byte floats. The same arguments give the same bytes, so tests can call it
// again to get the expected content. An activation such as "tanh" yields a well-formed file that
// the ONNX export refuses.
inline std::vector<std::uint8_t> modelFile(const std::string& name, const std::string& activation = "relu") {
    // Weights and biases of both layers: 3136 + 4 + 40 + 10 = 3190 parameters, so a payload of
    // 12760 bytes.
    constexpr std::size_t kParameters = 784 * 4 + 4 + 4 * 10 + 10;
    // ordered_json keeps the keys in the order written here; plain json would sort them and change
    // the bytes.
    const nlohmann::ordered_json header = {
        {"format", "quorvane-model"},
        {"version", 1},
        {"name", name},
        {"architecture", {{"inputSize", 784}, {"hidden", {4}}, {"outputSize", 10}, {"activation", activation}}},
        {"parameterCount", kParameters},
        {"checkpoints", nlohmann::ordered_json::array()},
        {"payloadBytes", 4 * kParameters}};
    std::string area = header.dump();
    while (area.size() % 4 != 0) area.push_back(' ');
    std::vector<std::uint8_t> bytes(4 + area.size() + 4 * kParameters);
    // Counts the padding too: a header of 237 characters is stored as 240. With the 4 bytes in
    // front, the floats then start at a multiple of 4.
    const auto length = static_cast<std::uint32_t>(area.size());
    std::memcpy(bytes.data(), &length, 4);
    std::memcpy(bytes.data() + 4, area.data(), area.size());
    for (std::size_t k = 0; k < kParameters; ++k) {
        // Cycles through seven values from -0.375 (k = 0) by way of 0 (k = 3) to 0.375 (k = 6).
        // All are multiples of 0.125, which a float holds exactly.
        const float value = static_cast<float>(k % 7) * 0.125f - 0.375f;
        std::memcpy(bytes.data() + 4 + area.size() + 4 * k, &value, 4);
    }
    return bytes;
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes can be read back as
    // soon as the function returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A missing file gives an empty vector rather than an error, so a comparison with real model bytes
// fails in that case.
inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A fresh folder, removed with its content.
class ScratchFolder {
  public:
    // The process id separates test programs running at the same time, the counter separates
    // folders within one program. Clearing first removes what an earlier process with the same id
    // may have left.
    explicit ScratchFolder(const std::string& label)
        : path_(std::filesystem::temp_directory_path() /
                ("quorvane-" + label + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    // A copy would delete the folder while the other object still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    static int& counter() {
        // A static inside an inline member function is one object for the whole program, even when
        // several source files include this header.
        static int value = 0;
        return value;
    }
    std::filesystem::path path_;
};

}  // namespace quorvane::app::testing
