/*
 * Brings a model file from any path into the model store, and builds a file name for a model from
 * its display name. An import reads the file under the store's size limit, validates it as a save
 * would, then creates a new file under an id made from the header and the time. The naming part
 * replaces unfit characters, trims the ends and shortens the stem to fit the limit without
 * splitting a UTF-8 character.
 */
#include "model_transfer.h"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

#include "commands.h"
#include "file_io.h"
#include "model_store.h"
#include "safe_file.h"

namespace quorvane::storage {

namespace {

// Most file systems allow 255 bytes for one name.
constexpr std::size_t kMaxFileNameBytes = 255;

// Characters that no file name holds on one system or another: the learner may carry the
// file to a machine that refuses them.
bool unfitForFileName(unsigned char c) {
    // The parameter must be unsigned: as a signed char, each byte of an accented letter would be
    // negative and count as a control character.
    return c < 0x20 || c == 0x7f ||
           std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

// In UTF-8 every byte after a character's first has the form 10xxxxxx: 0xa9 & 0xc0 is 0x80.
bool isContinuationByte(unsigned char c) { return (c & 0xc0) == 0x80; }

std::string withoutLeadingOrTrailing(std::string text, std::string_view dropped) {
    const std::size_t first = text.find_first_not_of(dropped);
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(dropped);
    return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::uint8_t> readModelFile(const std::filesystem::path& source) {
    try {
        // Links are followed here, unlike in modelLoad, since the path is the caller's choice and
        // not a name inside the models folder.
        return readWholeFile(source, kMaxModelBytes, Links::Follow);
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::file_too_large) throw StorageError("modèle trop volumineux");
        throw StorageError("lecture : " + systemErrorText(error));
    }
}

std::string importModelFileAt(const std::filesystem::path& dataDir, const std::filesystem::path& source,
                              std::uint64_t millisecondsSinceEpoch) {
    const std::vector<std::uint8_t> bytes = readModelFile(source);
    const nlohmann::ordered_json header = validateModel(bytes);
    // Each attempt shifts the time in the id by one millisecond: from 1000, attempt 2 gives an id
    // starting with "1002". A taken id can thus be passed over without touching the slug.
    const auto pathFor = [&](int attempt) {
        return modelPath(dataDir, makeModelId(header, millisecondsSinceEpoch + static_cast<std::uint64_t>(attempt)));
    };
    const std::filesystem::path stored = createNewFileSafely(pathFor, kImportIdAttempts, bytes);
    // A valid id has no dot, so stem() removes exactly the extension and gives back the id.
    return stored.stem().native();
}

std::string modelImport(const std::filesystem::path& dataDir, const std::filesystem::path& source) {
    return importModelFileAt(dataDir, source, millisecondsNow());
}

std::string modelNameOf(const nlohmann::ordered_json& header) {
    const auto name = header.find("name");
    if (name == header.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) return "modele";
    return name->get<std::string>();
}

std::string exportFileName(std::string_view name, std::string_view extension) {
    std::string stem;
    // One byte replaces one byte, so "a/b" becomes "a-b", and bytes from 0x80 up pass untouched.
    for (char c : name) stem.push_back(unfitForFileName(static_cast<unsigned char>(c)) ? '-' : c);
    // A leading dot hides the file (and "." or ".." name folders); trailing dots and spaces are
    // dropped by some systems.
    stem = withoutLeadingOrTrailing(std::move(stem), ". ");
    if (stem.empty()) stem = "modele";

    // The extension must not exceed 255 bytes, or this unsigned subtraction would wrap.
    const std::size_t room = kMaxFileNameBytes - extension.size();
    if (stem.size() > room) {
        // With an 8-byte extension the room is 247. If byte 247 continues a character begun at
        // 246, the cut moves back to 246 and the whole character is dropped.
        std::size_t cut = room;
        while (cut > 0 && isContinuationByte(static_cast<unsigned char>(stem[cut]))) --cut;
        stem.resize(cut);
    }
    return stem + std::string(extension);
}

}  // namespace quorvane::storage
