// libFuzzer entry for the checks a model file passes before it is stored or listed: whatever
// the bytes, they are refused with a StorageError or give a header from which an id and the
// list's reply are built, without crashing or recursing without bound.

#include <cstddef>
#include <cstdint>
#include <span>

#include "model_store.h"
#include "storage_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const nlohmann::ordered_json header = quorvane::storage::validateModel(std::span(data, size));
        quorvane::storage::makeModelId(header, 1765800000123);
        header.dump();
    } catch (const quorvane::storage::StorageError&) {}
    return 0;
}
