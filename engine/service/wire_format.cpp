/*
 * Splits an outgoing message into JSON text and byte buffers, and joins the two again on the way
 * in. Encoding walks the tree depth first, swapping binary nodes and non-finite numbers for small
 * placeholder objects before the text is written. Decoding parses the text, then walks the tree
 * again and moves each named buffer into its place. The request number is found by a separate
 * streaming pass that needs neither a complete text nor the buffers.
 */
#include "service/wire_format.h"

#include <cmath>

#include "core/engine_error.h"
#include "core/json_reader.h"

namespace quorvane {

namespace {

constexpr const char* kPlaceholderKey = "$typed";
constexpr const char* kNumberKey = "$number";

// JSON text has no form for NaN or the infinities; a diverged loss must still reach the page
// as what it is, not as the null that also means "no value".
json nonFiniteNumber(double value) {
    const char* name = std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
    // Decoding on this side leaves such an object as it is; restoreBuffers looks for typed arrays
    // alone.
    return json{{kNumberKey, name}};
}

void takeBuffers(json& node, std::vector<json::binary_t>& buffers) {
    if (node.is_number_float() && !std::isfinite(node.get<double>())) {
        node = nonFiniteNumber(node.get<double>());
        return;
    }
    if (node.is_binary()) {
        const TypedKind kind = typedKindOf(node.get_binary());
        // Read before the push, so it is the position the buffer is about to take: the first
        // binary node met gets 0, the next 1.
        const std::size_t index = buffers.size();
        buffers.push_back(std::move(node.get_binary()));
        // A node without a subtype leaves with the explicit Uint8 one, in agreement with the "u8"
        // written in its placeholder.
        buffers.back().set_subtype(static_cast<std::uint8_t>(kind));
        node = json{{kPlaceholderKey, index}, {"kind", typedKindName(kind)}};
        return;
    }
    if (node.is_structured()) {
        for (auto& child : node) takeBuffers(child, buffers);
    }
}

bool isPlaceholder(const json& node) {
    // An object with these two keys and a third one is ordinary data and is left alone.
    return node.is_object() && node.size() == 2 && node.contains(kPlaceholderKey) && node.contains("kind");
}

void restoreBuffers(json& node, std::vector<json::binary_t>& buffers, std::vector<bool>& used) {
    if (isPlaceholder(node)) {
        const json& index = node[kPlaceholderKey];
        const json& kindName = node["kind"];
        TypedKind kind;
        // The order matters: the index must be known to be an unsigned number before it is read,
        // and in range before used is consulted. A buffer named twice is refused, because the
        // first placeholder has already emptied it.
        if (!index.is_number_unsigned() || index.get<std::size_t>() >= buffers.size() ||
            used[index.get<std::size_t>()] || !kindName.is_string() ||
            !typedKindFromName(kindName.get<std::string>(), kind)) {
            throw EngineError("Message invalide : tableau typé introuvable");
        }
        const std::size_t k = index.get<std::size_t>();
        // With "f32", 8 bytes give two elements while 10 bytes are refused; an empty buffer fits
        // every kind.
        if (buffers[k].size() % typedElementSize(kind) != 0) {
            throw EngineError("Message invalide : taille de tableau typé incohérente");
        }
        used[k] = true;
        // Moved, not copied: a dataset or a model file is held once in the engine.
        node = json::binary(std::move(static_cast<std::vector<std::uint8_t>&>(buffers[k])),
                            static_cast<std::uint8_t>(kind));
        return;
    }
    if (node.is_structured()) {
        for (auto& child : node) restoreBuffers(child, buffers, used);
    }
}

// Streams through a text without building it, keeping the scalar under the top-level key
// "requestId". Nothing here recurses, so any nesting is safe to walk.
class RequestIdFinder : public nlohmann::json_sax<json> {
  public:
    bool null() override { return scalar(nullptr); }
    bool boolean(bool value) override { return scalar(value); }
    bool number_integer(number_integer_t value) override { return scalar(value); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
    bool number_float(number_float_t value, const string_t&) override { return scalar(value); }
    bool string(string_t& value) override { return scalar(value); }
    bool binary(binary_t&) override { return scalar(nullptr); }
    bool start_object(std::size_t) override { return open(); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        // Depth is 1 directly inside the outermost object, so in {"a": {"requestId": 1},
        // "requestId": 7} the inner key is passed over and 7 is kept.
        atRequestId_ = depth_ == 1 && name == "requestId";
        return true;
    }
    // Stops the walk but keeps what was already found, which is how a text cut short can still
    // give its request number.
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override { return false; }

    json found;

  private:
    bool scalar(json value) {
        // If the key occurs twice at the top level, the later scalar replaces the earlier one.
        if (atRequestId_ && depth_ == 1) found = std::move(value);
        atRequestId_ = false;
        return true;
    }
    bool open() {
        // A requestId whose value is an object or array is not kept; clearing the flag stops
        // anything inside it from being taken for the number.
        atRequestId_ = false;
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
    std::size_t depth_ = 0;
    bool atRequestId_ = false;
};

}  // namespace

json requestIdOf(std::string_view text) {
    RequestIdFinder finder;
    // The result is ignored because a failed parse may still have found the number. The final
    // false lets the walk end without requiring the text to stop after the first value.
    json::sax_parse(text, &finder, json::input_format_t::json, false);
    return finder.found;
}

WireMessage encodeWire(json&& message) {
    WireMessage wire;
    json owned = std::move(message);
    // Must come before dump, which would write a non-finite number as null and spell out binary
    // nodes byte by byte.
    takeBuffers(owned, wire.buffers);
    wire.text = owned.dump(-1, ' ', false, json::error_handler_t::replace);
    return wire;
}

json parseWireText(const std::string& text) {
    try {
        return parseJsonText(text, "");
    } catch (const EngineError&) {
        throw EngineError("Message illisible");
    }
}

void restoreWireBuffers(json& message, std::vector<json::binary_t>&& buffers) {
    std::vector<json::binary_t> owned = std::move(buffers);
    std::vector<bool> used(owned.size(), false);
    // Buffers that no placeholder names are dropped without an error. If a placeholder is refused,
    // those visited before it have already been restored in the message.
    restoreBuffers(message, owned, used);
}

json decodeWire(const std::string& text, std::vector<json::binary_t>&& buffers) {
    json message = parseWireText(text);
    restoreWireBuffers(message, std::move(buffers));
    return message;
}

}  // namespace quorvane
