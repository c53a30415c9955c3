/*
 * Reads JSON text in two independent ways: one builds the full value, the other only learns what
 * kind of value is outermost. Both scan for NUL bytes first, share one depth limit and the same
 * message texts, and report every refusal as StorageError. They stop on deep nesting differently:
 * the building route throws out of the parser's callback, while the event route returns false from
 * a handler and leaves the reason in the probe for its caller to throw.
 */
#include "json_text.h"

#include <algorithm>

#include "storage_error.h"

namespace quorvane::storage {

namespace {

const std::string kInvalid = "JSON invalide : ";

std::string tooDeepText() { return kInvalid + "imbrication de plus de " + std::to_string(kMaxJsonDepth) + " niveaux"; }

// Must run before either parser sees the text. The reported position counts from zero: "[]"
// followed by a NUL gives 2.
void refuseNulBytes(std::string_view text) {
    const auto nul = std::find(text.begin(), text.end(), '\0');
    if (nul != text.end()) throw StorageError(kInvalid + "octet nul en position " + std::to_string(nul - text.begin()));
}

// Unrelated to std::exception, so the handler for the library's own errors cannot catch it and the
// depth message stays distinct.
struct TooDeep {};

// Remembers what the first event says about the top-level value and counts the nesting.
class TopLevelProbe : public nlohmann::json_sax<nlohmann::json> {
  public:
    bool null() override { return seen(false); }
    bool boolean(bool) override { return seen(false); }
    bool number_integer(number_integer_t) override { return seen(false); }
    bool number_unsigned(number_unsigned_t) override { return seen(false); }
    bool number_float(number_float_t, const string_t&) override { return seen(false); }
    bool string(string_t&) override { return seen(false); }
    bool binary(binary_t&) override { return seen(false); }
    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    // sax_parse hands back only a bool, so the description is kept here until the caller throws
    // it.
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error) override {
        message_ = kInvalid + jsonReaderMessage(error);
        return false;
    }

    bool isList() const { return isList_; }
    const std::string& message() const { return message_; }

  private:
    // Only the first event decides: in "[1,{}]" the array start sets isList_ and the later number
    // and object leave it alone.
    bool seen(bool list) {
        if (!started_) isList_ = list;
        started_ = true;
        return true;
    }
    // Counts before testing, so the 64th nested container passes and the 65th stops the parse. The
    // library does not call parse_error when a handler returns false, hence the message set here.
    bool open(bool list) {
        if (++depth_ > kMaxJsonDepth) {
            message_ = tooDeepText();
            return false;
        }
        return seen(list);
    }
    // Without this, siblings would add up: "[[],[]]" must peak at depth 2, not 3.
    bool close() {
        --depth_;
        return true;
    }
    bool started_ = false;
    bool isList_ = false;
    int depth_ = 0;
    std::string message_;
};

}  // namespace

std::string jsonReaderMessage(const nlohmann::json::exception& error) {
    std::string message = error.what();
    if (!message.empty() && message.front() == '[') {
        const std::size_t end = message.find("] ");
        // Cuts the bracket and the space after it; a message with no closing "] " is returned
        // whole.
        if (end != std::string::npos) message.erase(0, end + 2);
    }
    return message;
}

nlohmann::ordered_json parseJsonText(std::string_view text) {
    using Json = nlohmann::ordered_json;
    refuseNulBytes(text);
    // The depth given to the callback counts the containers around the one that starts.
    const auto boundDepth = [](int depth, Json::parse_event_t event, Json&) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        // The outermost container arrives with depth 0, so the 65th arrives with 64. That makes >=
        // here the same limit as > in the probe, which counts the new container first.
        if (opens && depth >= kMaxJsonDepth) throw TooDeep{};
        // Returning false would silently drop the value from the result instead of failing.
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), boundDepth);
    } catch (const TooDeep&) {
        throw StorageError(tooDeepText());
    } catch (const nlohmann::json::exception& error) {
        // Parse errors and numbers beyond the double range alike.
        throw StorageError(kInvalid + jsonReaderMessage(error));
    }
}

JsonTopLevel checkJsonTopLevel(std::string_view text) {
    refuseNulBytes(text);
    TopLevelProbe probe;
    if (!nlohmann::json::sax_parse(text, &probe)) throw StorageError(probe.message());
    return probe.isList() ? JsonTopLevel::List : JsonTopLevel::Other;
}

}  // namespace quorvane::storage
