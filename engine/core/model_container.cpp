#include "core/model_container.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "core/compact_json.h"
#include "core/engine_error.h"
#include "core/json_reader.h"
#include "core/records_json.h"

namespace quorvane::ModelContainer {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kFormat = "quorvane-model";
constexpr int kVersion = 1;

void writeUint32(std::uint8_t* out, std::uint32_t value) {
    for (int b = 0; b < 4; ++b) out[b] = static_cast<std::uint8_t>(value >> (8 * b));
}

std::uint32_t readUint32(const std::uint8_t* in) {
    return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 | std::uint32_t(in[3]) << 24;
}

// A non-negative integral JSON number that fits the count type, or nothing.
std::optional<std::uint64_t> countField(const Json& header, const char* key) {
    auto found = header.find(key);
    if (found == header.end() || !found->is_number()) return std::nullopt;
    if (found->is_number_unsigned()) return found->get<std::uint64_t>();
    if (found->is_number_integer()) {
        auto value = found->get<std::int64_t>();
        return value < 0 ? std::nullopt : std::optional<std::uint64_t>(std::uint64_t(value));
    }
    const double value = found->get<double>();
    if (!(value >= 0 && value < 9007199254740992.0) || std::floor(value) != value) return std::nullopt;
    return std::uint64_t(value);
}

Json parseHeader(std::span<const std::uint8_t> area) {
    const std::string_view text(reinterpret_cast<const char*>(area.data()), area.size());
    return parseJsonText(text, "JSON invalide : ");
}

// The header of a container whose every size agrees with its bytes: what reading needs
// before it allocates anything of the payload's size.
struct CheckedHeader {
    Json header;
    Architecture architecture;
    std::size_t payloadOffset = 0;
    std::size_t payloadFloats = 0;
    std::size_t parameters = 0;
};

CheckedHeader checkHeader(std::span<const std::uint8_t> bytes) {
    checkByteOrder();
    if (bytes.size() < 4) throw EngineError("Fichier de modèle tronqué");
    const std::size_t areaBytes = readUint32(bytes.data());
    // A header length beyond the end of the input is a cut file, not a reason to read past it.
    if (areaBytes > bytes.size() - 4) throw EngineError("Fichier de modèle tronqué");
    CheckedHeader checked;
    checked.header = parseHeader(bytes.subspan(4, areaBytes));
    const Json& header = checked.header;

    auto format = header.is_object() ? header.find("format") : header.end();
    if (!header.is_object() || format == header.end() || !format->is_string() ||
        format->get<std::string>() != kFormat) {
        throw EngineError("Ce fichier n’est pas un modèle Quorvane");
    }
    auto version = header.find("version");
    if (version != header.end() && version->is_number() && version->get<double>() > kVersion) {
        throw EngineError("Modèle créé par une version plus récente");
    }

    const std::size_t payloadBytes = bytes.size() - 4 - areaBytes;
    auto declaredPayload = countField(header, "payloadBytes");
    // A size that is not a whole number of floats cannot be a parameter payload either.
    if (!declaredPayload || *declaredPayload != payloadBytes || payloadBytes % 4 != 0) {
        throw EngineError("Taille des paramètres incohérente");
    }
    checked.payloadOffset = 4 + areaBytes;
    checked.payloadFloats = payloadBytes / 4;

    auto architectureField = header.find("architecture");
    if (architectureField == header.end()) throw EngineError("Architecture invalide");
    checked.architecture = architectureFromJson(*architectureField);
    auto parameterCount = countField(header, "parameterCount");
    if (!parameterCount || *parameterCount != std::uint64_t(architectureParameterCount(checked.architecture))) {
        throw EngineError("Architecture et nombre de paramètres incohérents");
    }
    requireDigitClassifier(checked.architecture);
    checked.parameters = *parameterCount;
    // Checked before the network is built, so a lying header cannot make it allocate more
    // than the input it came with.
    if (checked.payloadFloats < checked.parameters) throw EngineError("Nombre de paramètres incohérent");

    auto entries = header.find("checkpoints");
    if (entries != header.end()) {
        if (!entries->is_array()) throw EngineError("En-tête de modèle invalide");
        // More entries than the payload has copies would let a small file demand
        // gigabytes of copies; a file this engine wrote never has that.
        if (entries->size() > checked.payloadFloats / checked.parameters - 1) {
            throw EngineError("Taille des paramètres incohérente");
        }
        for (const auto& entry : *entries) {
            if (!(entry.is_object() && countField(entry, "offset"))) throw EngineError("En-tête de modèle invalide");
        }
    }
    return checked;
}

// The floats from `offset` on, at most `count` of them, as far as the payload reaches. The
// end is computed so that no offset, however large, can wrap around.
std::vector<float> payloadRange(const std::vector<float>& payload, std::uint64_t offset, std::size_t count) {
    const std::size_t begin = std::min<std::uint64_t>(offset, payload.size());
    const std::size_t end = begin + std::min(count, payload.size() - begin);
    return std::vector<float>(payload.begin() + begin, payload.begin() + end);
}

}  // namespace

std::size_t headerPadding(std::size_t jsonBytes) { return (4 - (4 + jsonBytes) % 4) % 4; }

std::vector<std::uint8_t> write(const ModelHeaderFields& fields, const Network& network,
                                std::span<const Checkpoint> checkpoints) {
    checkByteOrder();
    const std::size_t parameters = network.parameterCount();
    for (const Checkpoint& checkpoint : checkpoints) {
        if (checkpoint.params.size() != parameters) {
            throw EngineError("Checkpoint " + std::to_string(checkpoint.epoch) + " incohérent");
        }
    }

    Json header;
    header["format"] = kFormat;
    header["version"] = kVersion;
    header["name"] = fields.name;
    header["createdAt"] = fields.createdAt;
    header["architecture"] = toJson(fields.architecture);
    header["encoding"] = toJson(fields.encoding);
    header["training"] = fields.training;
    header["test"] = fields.test;
    header["parameterCount"] = parameters;
    Json entries = Json::array();
    for (std::size_t k = 0; k < checkpoints.size(); ++k) {
        entries.push_back(Json{{"epoch", checkpoints[k].epoch}, {"offset", parameters * (k + 1)}});
    }
    header["checkpoints"] = std::move(entries);
    const std::size_t payloadBytes = 4 * parameters * (1 + checkpoints.size());
    header["payloadBytes"] = payloadBytes;

    const std::string text = compactJson(header);
    const std::size_t areaBytes = text.size() + headerPadding(text.size());
    if (areaBytes > std::numeric_limits<std::uint32_t>::max()) {
        throw EngineError("En-tête de modèle invalide");
    }
    std::vector<std::uint8_t> bytes(4 + areaBytes + payloadBytes, std::uint8_t(' '));
    writeUint32(bytes.data(), static_cast<std::uint32_t>(areaBytes));
    std::memcpy(bytes.data() + 4, text.data(), text.size());

    // The byte-order check above makes the in-memory floats little-endian already.
    std::uint8_t* payload = bytes.data() + 4 + areaBytes;
    std::vector<float> flat = network.flatten();
    std::memcpy(payload, flat.data(), 4 * parameters);
    for (std::size_t k = 0; k < checkpoints.size(); ++k) {
        std::memcpy(payload + 4 * parameters * (k + 1), checkpoints[k].params.data(), 4 * parameters);
    }
    return bytes;
}

nlohmann::ordered_json readHeader(std::span<const std::uint8_t> bytes) { return checkHeader(bytes).header; }

LoadedModel read(std::span<const std::uint8_t> bytes) {
    CheckedHeader checked = checkHeader(bytes);
    std::vector<float> payload(checked.payloadFloats);
    if (!payload.empty()) std::memcpy(payload.data(), bytes.data() + checked.payloadOffset, 4 * payload.size());

    std::vector<std::vector<float>> checkpoints;
    auto entries = checked.header.find("checkpoints");
    if (entries != checked.header.end()) {
        for (const auto& entry : *entries) {
            checkpoints.push_back(payloadRange(payload, *countField(entry, "offset"), checked.parameters));
        }
    }

    Network network(checked.architecture);
    network.loadFlat(std::span<const float>(payload.data(), checked.parameters));
    return LoadedModel{std::move(checked.header), std::move(network), std::move(checkpoints)};
}

}  // namespace quorvane::ModelContainer
