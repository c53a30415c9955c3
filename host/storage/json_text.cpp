#include "json_text.h"

#include "storage_error.h"

namespace quorvane::storage {

std::string jsonReaderMessage(const nlohmann::json::exception& error) {
    std::string message = error.what();
    if (!message.empty() && message.front() == '[') {
        const std::size_t end = message.find("] ");
        if (end != std::string::npos) message.erase(0, end + 2);
    }
    return message;
}

namespace {

// Remembers only what the first event says about the top-level value.
class TopLevelProbe : public nlohmann::json_sax<nlohmann::json> {
  public:
    bool null() override { return seen(false); }
    bool boolean(bool) override { return seen(false); }
    bool number_integer(number_integer_t) override { return seen(false); }
    bool number_unsigned(number_unsigned_t) override { return seen(false); }
    bool number_float(number_float_t, const string_t&) override { return seen(false); }
    bool string(string_t&) override { return seen(false); }
    bool binary(binary_t&) override { return seen(false); }
    bool start_object(std::size_t) override { return seen(false); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return seen(true); }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error) override {
        message_ = jsonReaderMessage(error);
        return false;
    }

    bool isList() const { return isList_; }
    const std::string& message() const { return message_; }

  private:
    bool seen(bool list) {
        if (!started_) isList_ = list;
        started_ = true;
        return true;
    }
    bool started_ = false;
    bool isList_ = false;
    std::string message_;
};

}  // namespace

JsonTopLevel checkJsonTopLevel(std::string_view text) {
    TopLevelProbe probe;
    if (!nlohmann::json::sax_parse(text, &probe)) throw StorageError("JSON invalide : " + probe.message());
    return probe.isList() ? JsonTopLevel::List : JsonTopLevel::Other;
}

}  // namespace quorvane::storage
