/*
 * Keeps each model as one container file in the "models" folder: a 4-byte little-endian header
 * length, a JSON header, then the payload. Saving validates the bytes, derives an id from the
 * header's name and the time, and writes them unchanged under that id. Listing and loading read
 * with the same size limit, refuse links and validate again, because a file may have been changed
 * or dropped in since. Saving, loading and deleting get their path from modelPath, which throws on
 * a malformed id before the disk is touched.
 */
#include "model_store.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>

#include "commands.h"
#include "file_io.h"
#include "json_text.h"
#include "safe_file.h"
#include "utf8.h"

namespace quorvane::storage {

namespace {

constexpr std::string_view kModelExtension = ".qvmodel";
// Leaves room for every id makeModelId can build: at most 20 digits for a 64-bit number, a hyphen
// and 40 slug characters, 61 in all.
constexpr std::size_t kMaxIdLength = 80;
constexpr std::size_t kMaxSlugLength = 40;

std::filesystem::path modelsFolder(const std::filesystem::path& dataDir) { return dataDir / "models"; }

// Needs at least four bytes; validateModel checks that first. The bytes 10 01 00 00 (hex) give
// 0x110, or 272. Each byte is widened before its shift, since a promoted int shifted by 24 could
// reach the sign bit.
std::uint32_t readLittleEndian32(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Spelled out as ranges because std::isalnum depends on the locale and is undefined for negative
// char values.
bool isAsciiAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Takes its own copy of the header, which must be an object. Erasing a key that is not there does
// nothing.
nlohmann::ordered_json listedMeta(nlohmann::ordered_json header) {
    header.erase("history");
    header.erase("layout");
    return header;
}

}  // namespace

// Later steps rely on earlier ones, so the order matters. In a file of 300 bytes whose header
// length is 272, the payload is 300 - 4 - 272 = 24 bytes: a multiple of 4, accepted only if
// payloadBytes is also 24.
nlohmann::ordered_json validateModel(std::span<const std::uint8_t> bytes) {
    const std::uint64_t length = bytes.size();
    if (length > kMaxModelBytes) throw StorageError("modèle trop volumineux");
    if (length < 4) throw StorageError("conteneur tronqué");

    // Held in 64 bits so that adding 4 to a length near the 32-bit maximum cannot wrap and slip
    // past the next check.
    const std::uint64_t headerLength = readLittleEndian32(bytes);
    if (4 + headerLength > length) throw StorageError("métadonnées tronquées");

    // The check above keeps this range inside the buffer, and keeps the payload subtraction below
    // from going negative.
    const auto headerArea = bytes.subspan(4, static_cast<std::size_t>(headerLength));
    nlohmann::ordered_json header =
        parseJsonText(std::string_view(reinterpret_cast<const char*>(headerArea.data()), headerArea.size()));

    const auto format = header.is_object() ? header.find("format") : header.end();
    // The iterator is dereferenced only after the end test; any non-object header, such as an
    // array, is refused here.
    if (!header.is_object() || format == header.end() || *format != "quorvane-model") {
        throw StorageError("ce fichier n'est pas un modèle Quorvane");
    }

    // Only a plain non-negative integer counts: 8.0 and 8e0 parse as floats.
    const std::uint64_t payloadLength = length - 4 - headerLength;
    const auto declared = header.find("payloadBytes");
    // The type is tested before get, so a negative, fractional or text value ends in the same
    // StorageError instead of a conversion.
    if (declared == header.end() || !declared->is_number_unsigned() || payloadLength % 4 != 0 ||
        declared->get<std::uint64_t>() != payloadLength) {
        throw StorageError("taille des paramètres incohérente avec les métadonnées");
    }
    return header;
}

std::uint64_t millisecondsNow() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    // Clamped before the cast, which would turn a negative count into a huge number.
    return milliseconds < 0 ? 0 : static_cast<std::uint64_t>(milliseconds);
}

bool isValidModelId(const std::string& id) {
    if (id.empty() || id.size() > kMaxIdLength) return false;
    // Neither '.' nor '/' is allowed, so an id can neither climb to a parent folder nor add a path
    // component.
    return std::all_of(id.begin(), id.end(), [](char c) { return isAsciiAlphanumeric(c) || c == '-' || c == '_'; });
}

std::filesystem::path modelPath(const std::filesystem::path& dataDir, const std::string& id) {
    if (!isValidModelId(id)) throw StorageError("identifiant de modèle invalide");
    return modelsFolder(dataDir) / (id + std::string(kModelExtension));
}

// "Été à Paris 2" at 1000 milliseconds gives "1000-t-paris-2": the accented letters count as gaps,
// and the first one adds no hyphen because the slug is still empty.
std::string makeModelId(const nlohmann::ordered_json& header, std::uint64_t millisecondsSinceEpoch) {
    const auto name = header.find("name");
    const std::string text = name != header.end() && name->is_string() ? name->get<std::string>() : "modele";

    // Every byte that is not an ASCII letter or digit separates words, so a
    // multi-byte character counts as one gap however many bytes it has.
    std::string slug;
    bool gapPending = false;
    for (char c : text) {
        if (!isAsciiAlphanumeric(c)) {
            gapPending = true;
            continue;
        }
        // The hyphen is written only when another letter or digit arrives, so a run of gaps gives
        // one hyphen and the end of the name gives none.
        if (gapPending && !slug.empty()) slug.push_back('-');
        gapPending = false;
        slug.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    // The slug is pure ASCII, so cutting at 40 bytes cannot split a character.
    slug.resize(std::min(slug.size(), kMaxSlugLength));

    std::string id = std::to_string(millisecondsSinceEpoch) + "-" + slug;
    // A hyphen can be last when the cut fell just after one, or when the slug is empty: "1000-"
    // becomes "1000".
    if (id.back() == '-') id.pop_back();
    return id;
}

std::string saveModelAt(const std::filesystem::path& dataDir, std::span<const std::uint8_t> body,
                        std::uint64_t millisecondsSinceEpoch) {
    // Validation comes first, so bytes that are not a container never reach the disk, and
    // makeModelId can count on an object.
    const nlohmann::ordered_json header = validateModel(body);
    const std::string id = makeModelId(header, millisecondsSinceEpoch);
    replaceFileSafely(modelPath(dataDir, id), body);
    return id;
}

std::string modelSave(const std::filesystem::path& dataDir, std::span<const std::uint8_t> body) {
    return saveModelAt(dataDir, body, millisecondsNow());
}

// Ids made here begin with the milliseconds, so the descending sort puts the newest first as long
// as the numbers have the same digit count.
nlohmann::json modelList(const std::filesystem::path& dataDir) {
    struct Entry {
        std::string id;
        std::uint64_t bytes;
        nlohmann::ordered_json meta;
    };
    std::vector<Entry> entries;

    std::error_code error;
    std::filesystem::directory_iterator folder(modelsFolder(dataDir), error);
    // A folder that does not exist yet, as before a first save, gives an empty list rather than an
    // error.
    if (error) return nlohmann::json::array();

    for (const std::filesystem::directory_entry& item : folder) {
        const std::string name = item.path().filename().native();
        if (name.size() < kModelExtension.size() || !name.ends_with(kModelExtension)) continue;
        std::string id = name.substr(0, name.size() - kModelExtension.size());
        // The id goes into the JSON list, and nlohmann::json throws when it dumps text that is not
        // UTF-8; one such name would spoil the whole answer.
        if (!isValidUtf8(id)) continue;
        try {
            // The size limit first: a huge stray file is skipped without being read. A link
            // is skipped too: only files inside the folder are models.
            const std::vector<std::uint8_t> bytes = readWholeFile(item.path(), kMaxModelBytes, Links::Refuse);
            // If validation throws, nothing has been added yet, so a bad file leaves no partial
            // entry.
            entries.push_back({std::move(id), bytes.size(), listedMeta(validateModel(bytes))});
        } catch (const std::exception&) {
            // Unreadable or not a container: simply not part of the list.
        }
    }

    // std::string compares bytes as unsigned values, which is the order wanted.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.id > b.id; });

    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (Entry& entry : entries) {
        nlohmann::ordered_json item;
        item["id"] = std::move(entry.id);
        item["bytes"] = entry.bytes;
        item["meta"] = std::move(entry.meta);
        list.push_back(std::move(item));
    }
    return list;
}

std::vector<std::uint8_t> modelLoad(const std::filesystem::path& dataDir, const std::string& id) {
    const std::filesystem::path path = modelPath(dataDir, id);
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readWholeFile(path, kMaxModelBytes, Links::Refuse);
    } catch (const std::system_error& error) {
        // Too big to be a model is the container check's own verdict.
        if (error.code() == std::errc::file_too_large) throw StorageError("modèle trop volumineux");
        // A link named like a model could lead anywhere on the disk.
        if (error.code() == std::errc::too_many_symbolic_link_levels) {
            throw StorageError("lecture : lien symbolique refusé");
        }
        throw StorageError("lecture : " + systemErrorText(error));
    }
    // Called only for its throw; the parsed header is dropped and the caller gets the raw
    // container.
    validateModel(bytes);
    return bytes;
}

void modelDelete(const std::filesystem::path& dataDir, const std::string& id) {
    const std::filesystem::path path = modelPath(dataDir, id);
    // unlink removes a link itself, not its target. Deleting a model that is not there throws with
    // the system's text.
    if (::unlink(path.c_str()) != 0) throw StorageError(systemErrorText(errno));
}

}  // namespace quorvane::storage
