// libFuzzer entry for the model file reader: whatever the bytes, the reader must either
// return a model or throw EngineError, never crash, hang or read out of bounds.
//   CXX=clang++ cmake -S engine -B build/fuzz -DQUORVANE_FUZZ=ON && cmake --build build/fuzz --target
//   model_reader_fuzzer build/fuzz/model_reader_fuzzer -max_total_time=240 -rss_limit_mb=2048 corpus/

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/engine_error.h"
#include "core/model_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        quorvane::LoadedModel model = quorvane::ModelContainer::read(std::span(data, size));
        // A model that reads must also write back and read again.
        std::vector<quorvane::Checkpoint> none;
        quorvane::ModelHeaderFields fields;
        fields.architecture = model.network.arch();
        auto bytes = quorvane::ModelContainer::write(fields, model.network, none);
        quorvane::ModelContainer::read(bytes);
    } catch (const quorvane::EngineError&) {}
    return 0;
}
