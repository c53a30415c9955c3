// The one place that knows Emscripten: an engine session as a JavaScript class. Messages
// cross as one JSON text plus a list of byte buffers (service/wire_format.h); the JavaScript
// glue (engine/web/engine-glue.js) turns them into and out of structured messages. The clock
// is performance.now() and the timer a real setTimeout of the thread's event loop.

#include <emscripten/bind.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/val.h>

#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "service/engine_environment.h"
#include "service/engine_service.h"
#include "service/wire_format.h"

namespace quorvane {

namespace {

using emscripten::typed_memory_view;
using emscripten::val;

// Copies a JavaScript Uint8Array into engine memory in one block. Throws std::bad_alloc when
// it cannot fit; the length is read as a double, which holds more than this memory's size_t.
json::binary_t copyIn(const val& bytes) {
    const double announced = bytes["length"].as<double>();
    if (!(announced <= double(std::numeric_limits<std::size_t>::max()))) throw std::bad_alloc();
    const auto length = static_cast<std::size_t>(announced);
    json::binary_t buffer{std::vector<std::uint8_t>(length)};
    if (length > 0) val(typed_memory_view(length, buffer.data())).call<void>("set", bytes);
    return buffer;
}

// A fresh JavaScript typed array of the buffer's kind holding a copy of its bytes; its
// ArrayBuffer belongs to JavaScript alone, so the glue may transfer it.
template <typename T>
val copyOutAs(const char* constructorName, const json::binary_t& buffer) {
    const std::size_t count = buffer.size() / sizeof(T);
    const T* data = reinterpret_cast<const T*>(buffer.data());
    return val::global(constructorName).new_(typed_memory_view(count, data));
}

val copyOut(const json::binary_t& buffer) {
    switch (typedKindOf(buffer)) {
        case TypedKind::Int8:
            return copyOutAs<std::int8_t>("Int8Array", buffer);
        case TypedKind::Uint16:
            return copyOutAs<std::uint16_t>("Uint16Array", buffer);
        case TypedKind::Int16:
            return copyOutAs<std::int16_t>("Int16Array", buffer);
        case TypedKind::Uint32:
            return copyOutAs<std::uint32_t>("Uint32Array", buffer);
        case TypedKind::Int32:
            return copyOutAs<std::int32_t>("Int32Array", buffer);
        case TypedKind::Float32:
            return copyOutAs<float>("Float32Array", buffer);
        case TypedKind::Float64:
            return copyOutAs<double>("Float64Array", buffer);
        case TypedKind::Uint8:
            break;
    }
    return copyOutAs<std::uint8_t>("Uint8Array", buffer);
}

}  // namespace

class EngineSession final : public EngineEnvironment {
  public:
    // onMessage(text, buffers) receives every message the engine posts, in order; timer is
    // {arm(delayMs), cancel()}, and calls fire() when an armed delay has passed.
    EngineSession(val onMessage, val timer)
        : onMessage_(std::move(onMessage)),
          timer_(std::move(timer)),
          service_(*this, [this](json&& message) { deliver(std::move(message)); }) {}

    ~EngineSession() override { cancelTimer(); }

    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    // buffers: a JavaScript array of Uint8Array views, in placeholder order. Buffers that do
    // not fit in the module's memory still get the request its answer.
    void post(const std::string& text, const val& buffers) {
        std::vector<json::binary_t> copies;
        try {
            const auto count = buffers["length"].as<std::size_t>();
            copies.reserve(count);
            for (std::size_t i = 0; i < count; ++i) copies.push_back(copyIn(buffers[i]));
        } catch (const std::exception&) {
            // std::bad_alloc, or std::length_error past what a vector of this memory can hold.
            copies.clear();
            service_.refuse(text, "Mémoire insuffisante");
            return;
        }
        service_.receive(text, std::move(copies));
    }

    // Stops the timer so that a closed session never runs again.
    void close() { cancelTimer(); }

    double nowMs() override { return emscripten_get_now(); }

    double wallClockMs() override { return emscripten_date_now(); }

    void armTimer(double delayMs) override { timer_.call<void>("arm", delayMs); }

    void cancelTimer() override { timer_.call<void>("cancel"); }

    void fire() { service_.onTimer(); }

  private:
    void deliver(json&& message) {
        WireMessage wire = encodeWire(std::move(message));
        val buffers = val::array();
        for (const auto& buffer : wire.buffers) buffers.call<void>("push", copyOut(buffer));
        onMessage_(wire.text, buffers);
    }

    val onMessage_;
    val timer_;
    EngineService service_;
};

}  // namespace quorvane

EMSCRIPTEN_BINDINGS(quorvane_engine) {
    emscripten::class_<quorvane::EngineSession>("EngineSession")
        .constructor<emscripten::val, emscripten::val>()
        .function("post", &quorvane::EngineSession::post)
        .function("fire", &quorvane::EngineSession::fire)
        .function("close", &quorvane::EngineSession::close);
}
