/*
 * Reads a model container far enough to export its network and refuses it when the pieces
 * disagree. Control goes from the container check to the layer sizes, the activation and the
 * parameter count, and then the payload is cut into layers. The order matters, since later steps
 * rely on what earlier ones checked.
 */
#include "stored_network.h"

#include <optional>

#include "core/layer_sizes.h"
#include "model_store.h"
#include "storage_error.h"

namespace quorvane::exporting {

namespace {

using storage::StorageError;

std::optional<int> layerWidth(const nlohmann::ordered_json& value) {
    if (!value.is_number_integer()) return std::nullopt;
    // An unsigned value past the int64 range comes out negative here and is refused by the lower
    // bound.
    const std::int64_t width = value.get<std::int64_t>();
    if (width < 1 || width > kMaxLayerWidth) return std::nullopt;
    return static_cast<int>(width);
}

// [784, hidden..., 10], or nothing when the architecture record is not that.
std::optional<std::vector<int>> layerSizes(const nlohmann::ordered_json& header) {
    const auto arch = header.find("architecture");
    if (arch == header.end() || !arch->is_object()) return std::nullopt;
    const auto input = arch->find("inputSize");
    const auto output = arch->find("outputSize");
    const auto hidden = arch->find("hidden");
    if (input == arch->end() || output == arch->end() || hidden == arch->end() || !hidden->is_array()) {
        return std::nullopt;
    }
    // An empty optional compares unequal to a number, so a width that layerWidth rejects is
    // refused here as well.
    if (layerWidth(*input) != kImagePixels || layerWidth(*output) != kClassCount) return std::nullopt;
    if (hidden->size() > kMaxHiddenLayers) return std::nullopt;
    std::vector<int> sizes{kImagePixels};
    for (const auto& value : *hidden) {
        const std::optional<int> width = layerWidth(value);
        if (!width) return std::nullopt;
        sizes.push_back(*width);
    }
    sizes.push_back(kClassCount);
    return sizes;
}

std::string activationOf(const nlohmann::ordered_json& header) {
    // at() finds the record because layerSizes has already accepted it; a missing or non-text
    // activation is refused like an unknown name.
    const auto& arch = header.at("architecture");
    const auto activation = arch.find("activation");
    const std::string name = activation != arch.end() && activation->is_string() ? activation->get<std::string>() : "";
    if (name != "relu" && name != "sigmoid") throw StorageError("activation inconnue : " + name);
    return name;
}

std::uint32_t headerAreaLength(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

StoredNetwork readStoredNetwork(std::span<const std::uint8_t> container) {
    StoredNetwork network;
    network.header = storage::validateModel(container);
    const std::optional<std::vector<int>> sizes = layerSizes(network.header);
    if (!sizes) throw StorageError("architecture du modèle illisible");
    network.activation = activationOf(network.header);

    // The payload starts with the network's own parameters; checkpoints follow and are left out.
    const auto parameters = static_cast<std::uint64_t>(parameterCountOfSizes(*sizes));
    const auto declared = network.header.find("parameterCount");
    const std::span<const std::uint8_t> payload = container.subspan(4 + headerAreaLength(container));
    // The payload is measured in whole floats and may hold more than the network needs, as
    // checkpoints follow; one float short is refused.
    if (declared == network.header.end() || !declared->is_number_unsigned() ||
        declared->get<std::uint64_t>() != parameters || payload.size() / 4 < parameters) {
        throw StorageError("paramètres incohérents avec l’architecture");
    }

    std::size_t offset = 0;
    for (std::size_t k = 0; k + 1 < sizes->size(); ++k) {
        StoredLayer layer{(*sizes)[k], (*sizes)[k + 1], {}, {}};
        // For 784 → 3 the weights take 4 · 784 · 3 = 9408 bytes and the biases 12, so the next
        // layer starts at byte 9420. The size_t factor comes first because two widths of 65 536
        // would overflow an int product.
        const std::size_t weightBytes = 4 * static_cast<std::size_t>(layer.inSize) * layer.outSize;
        layer.weights = payload.subspan(offset, weightBytes);
        layer.biases = payload.subspan(offset + weightBytes, 4 * static_cast<std::size_t>(layer.outSize));
        offset += weightBytes + 4 * static_cast<std::size_t>(layer.outSize);
        network.layers.push_back(layer);
    }
    return network;
}

}  // namespace quorvane::exporting
