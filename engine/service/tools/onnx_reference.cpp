// The engine's side of the third-party ONNX check (host/export/tests/third_party_check.py):
// trains two small networks on the real MNIST files through the engine service, writes each as
// the model file a save writes, and beside it the engine's own probabilities for the first test
// images, computed by the engine's forward pass on the network read back from that file.
//
//   onnx_reference <folder of the four uncompressed IDX files> <output folder>
//
// Writes <name>.qvmodel and <name>.probabilities (count × 10 float32, little-endian) for the
// names "relu" (784 → 32 → 16 → 10) and "sigmoid" (784 → 24 → 10).

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model_container.h"
#include "core/passes.h"
#include "service/engine_service.h"
#include "tests/manual_environment.h"

namespace quorvane {
namespace {

constexpr int kTrainImages = 6000;
constexpr int kComparedImages = 1000;

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const void* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary);
    file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) throw std::runtime_error("cannot write " + path);
}

// The first `count` items of an IDX pair (images 16 header bytes, labels 8).
json datasetRecord(const std::string& folder, const std::string& prefix, const char* name, int count) {
    const std::vector<std::uint8_t> images = readFile(folder + "/" + prefix + "-images-idx3-ubyte");
    const std::vector<std::uint8_t> labels = readFile(folder + "/" + prefix + "-labels-idx1-ubyte");
    const auto pixels = static_cast<std::size_t>(count) * kImagePixels;
    if (images.size() < 16 + pixels || labels.size() < 8 + static_cast<std::size_t>(count)) {
        throw std::runtime_error("too few images in " + folder);
    }
    return {{"name", name},
            {"count", count},
            {"width", kImageSide},
            {"height", kImageSide},
            {"images", uint8Array(std::vector<std::uint8_t>(images.begin() + 16, images.begin() + 16 + pixels))},
            {"labels", uint8Array(std::vector<std::uint8_t>(labels.begin() + 8, labels.begin() + 8 + count))}};
}

json setupMessage(const char* name, std::vector<int> hidden, const char* activation) {
    return {
        {"type", "setup"},
        {"setup",
         {{"name", name},
          {"architecture", {{"inputSize", 784}, {"hidden", hidden}, {"outputSize", 10}, {"activation", activation}}},
          {"config",
           {{"learningRate", 0.05},
            {"momentum", 0.9},
            {"weightDecay", 0.0001},
            {"batchSize", 32},
            {"epochs", 2},
            {"seed", 11},
            {"logEvery", 50}}},
          {"subset", json::object()},
          {"validationSize", 500}}}};
}

// Trains through the service as the interface does, then exports as a save does.
std::vector<std::uint8_t> trainedModel(const json& datasets, const json& setup, const char* name) {
    ManualEnvironment environment;
    environment.advancePerRead = 0.01;
    std::vector<std::uint8_t> model;
    std::string failure;
    EngineService service(environment, [&](json&& message) {
        if (message["type"] == "exported") model = takeBytes(message["bytes"], "export vide");
        if (message["type"] == "error") failure = message["message"].get<std::string>();
    });
    service.handle(json(datasets));
    service.handle(json(setup));
    service.handle({{"type", "run"}, {"mode", "fast"}, {"imagesPerSecond", 5}});
    while (environment.fireTimer(service)) {}
    service.handle({{"type", "export"}, {"requestId", 1}, {"name", name}, {"withCheckpoints", true}});
    if (!failure.empty() || model.empty()) throw std::runtime_error("engine: " + failure);
    return model;
}

// The probabilities of the network read back from the file, image by image.
std::vector<float> probabilities(const std::vector<std::uint8_t>& model, const json& test) {
    const LoadedModel loaded = ModelContainer::read(model);
    const auto& images = test["images"].get_binary();
    const PixelValues pixelValues(Encoding{}.scale);
    Trace trace(loaded.network);
    std::vector<float> all;
    for (int k = 0; k < kComparedImages; ++k) {
        encodeImage({images.data() + static_cast<std::size_t>(k) * kImagePixels, kImagePixels}, pixelValues,
                    trace.input);
        const std::span<const float> p = forward(loaded.network, trace);
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    using namespace quorvane;
    if (argc != 3) {
        std::fprintf(stderr, "usage: onnx_reference <mnist folder> <output folder>\n");
        return 2;
    }
    try {
        const std::string mnist = argv[1];
        const std::string out = argv[2];
        const json datasets = {{"type", "datasets"},
                               {"train", datasetRecord(mnist, "train", "MNIST entraînement", kTrainImages)},
                               {"test", datasetRecord(mnist, "t10k", "MNIST test", 10000)}};
        const struct {
            const char* name;
            std::vector<int> hidden;
            const char* activation;
        } networks[] = {{"relu", {32, 16}, "relu"}, {"sigmoid", {24}, "sigmoid"}};
        for (const auto& network : networks) {
            const std::vector<std::uint8_t> model =
                trainedModel(datasets, setupMessage(network.name, network.hidden, network.activation), network.name);
            writeFile(out + "/" + network.name + ".qvmodel", model.data(), model.size());
            const std::vector<float> p = probabilities(model, datasets["test"]);
            writeFile(out + "/" + network.name + ".probabilities", p.data(), p.size() * sizeof(float));
            std::printf("%s: %zu bytes, %d images\n", network.name, model.size(), kComparedImages);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "onnx_reference: %s\n", error.what());
        return 1;
    }
    return 0;
}
