#pragma once

// The form in which messages cross the WebAssembly edge: one JSON text plus a list of byte
// buffers. Each typed array of the message stands in the text as {"$typed": k, "kind": "f32"},
// k being its position in the buffer list. JSON text is fast to hand over in one piece, and
// the buffers move as whole memory blocks instead of element by element. A number JSON cannot
// write (NaN, an infinity: a diverged loss) stands as {"$number": "NaN"}, "Infinity" or
// "-Infinity", which the JavaScript side turns back into the number.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/typed_buffers.h"

namespace quorvane {

struct WireMessage {
    std::string text;
    // Outgoing: the binary nodes taken out of the message, subtype kept.
    // Incoming: raw bytes; the placeholder's "kind" gives their element type.
    std::vector<json::binary_t> buffers;
};

// Moves every binary node of the message into the buffer list and writes the text.
// Texts that are not valid UTF-8 are repaired rather than refused, and non-finite numbers
// become their placeholders, so an outgoing message always encodes.
WireMessage encodeWire(json&& message);

// Rebuilds a message from its text and buffers in two stages, so that a caller can still read
// the request number of a message whose buffers do not match. Each throws a French text:
// parseWireText when the text is not JSON, restoreWireBuffers when a placeholder does not
// match its buffer. A text nested deeper than kMaxJsonDepth (core/json_reader.h) is not read.
json parseWireText(const std::string& text);
void restoreWireBuffers(json& message, std::vector<json::binary_t>&& buffers);

json decodeWire(const std::string& text, std::vector<json::binary_t>&& buffers);

// The top-level "requestId" of a message text that may not decode (too deep, cut short, or
// its buffers lost), so that the request can still be answered; null when none is found.
json requestIdOf(std::string_view text);

}  // namespace quorvane
