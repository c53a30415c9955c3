// libFuzzer entry for the model file reader: whatever the bytes, the reader must either
// return a model or throw EngineError, never crash, hang or read out of bounds. A model that
// reads must also write back and read again.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/engine_error.h"
#include "core/model_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        quorvane::LoadedModel model = quorvane::ModelContainer::read(std::span(data, size));
        std::vector<quorvane::Checkpoint> none;
        quorvane::ModelHeaderFields fields;
        fields.architecture = model.network.arch();
        auto bytes = quorvane::ModelContainer::write(fields, model.network, none);
        quorvane::ModelContainer::read(bytes);
    } catch (const quorvane::EngineError&) {}
    return 0;
}
