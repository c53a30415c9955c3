// libFuzzer entry for the drawn-digit list a save hands to the host: any text is either
// accepted as one JSON list or refused with a StorageError, and a stored text is checked as
// UTF-8 when it is loaded again.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage_error.h"
#include "user_digits.h"
#include "utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    quorvane::storage::isValidUtf8(text);
    try {
        quorvane::storage::checkUserDigitsText(text);
    } catch (const quorvane::storage::StorageError&) {}
    return 0;
}
