#include "service/wire_format.h"

#include <stdexcept>

namespace quorvane {

namespace {

constexpr const char* kPlaceholderKey = "$typed";

void takeBuffers(json& node, std::vector<json::binary_t>& buffers) {
    if (node.is_binary()) {
        const TypedKind kind = typedKindOf(node.get_binary());
        const std::size_t index = buffers.size();
        buffers.push_back(std::move(node.get_binary()));
        buffers.back().set_subtype(static_cast<std::uint8_t>(kind));
        node = json{{kPlaceholderKey, index}, {"kind", typedKindName(kind)}};
        return;
    }
    if (node.is_structured()) {
        for (auto& child : node) takeBuffers(child, buffers);
    }
}

bool isPlaceholder(const json& node) {
    return node.is_object() && node.size() == 2 && node.contains(kPlaceholderKey) && node.contains("kind");
}

void restoreBuffers(json& node, std::vector<json::binary_t>& buffers, std::vector<bool>& used) {
    if (isPlaceholder(node)) {
        const json& index = node[kPlaceholderKey];
        const json& kindName = node["kind"];
        TypedKind kind;
        if (!index.is_number_unsigned() || index.get<std::size_t>() >= buffers.size() ||
            used[index.get<std::size_t>()] || !kindName.is_string() ||
            !typedKindFromName(kindName.get<std::string>(), kind)) {
            throw std::runtime_error("Message invalide : tableau typé introuvable");
        }
        const std::size_t k = index.get<std::size_t>();
        if (buffers[k].size() % typedElementSize(kind) != 0) {
            throw std::runtime_error("Message invalide : taille de tableau typé incohérente");
        }
        used[k] = true;
        json::binary_t bytes = std::move(buffers[k]);
        bytes.set_subtype(static_cast<std::uint8_t>(kind));
        node = json::binary_t(std::move(bytes));
        return;
    }
    if (node.is_structured()) {
        for (auto& child : node) restoreBuffers(child, buffers, used);
    }
}

}  // namespace

WireMessage encodeWire(json&& message) {
    WireMessage wire;
    json owned = std::move(message);
    takeBuffers(owned, wire.buffers);
    wire.text = owned.dump(-1, ' ', false, json::error_handler_t::replace);
    return wire;
}

json parseWireText(const std::string& text) {
    json message = json::parse(text, nullptr, false);
    if (message.is_discarded()) throw std::runtime_error("Message illisible");
    return message;
}

void restoreWireBuffers(json& message, std::vector<json::binary_t>&& buffers) {
    std::vector<json::binary_t> owned = std::move(buffers);
    std::vector<bool> used(owned.size(), false);
    restoreBuffers(message, owned, used);
}

json decodeWire(const std::string& text, std::vector<json::binary_t>&& buffers) {
    json message = parseWireText(text);
    restoreWireBuffers(message, std::move(buffers));
    return message;
}

}  // namespace quorvane
