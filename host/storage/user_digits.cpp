/*
 * Loads and saves the user digits as one text file in the data directory. Saving validates the
 * text and then hands its bytes unchanged to the safe replacement; loading checks only the
 * encoding, not the size or the JSON. Failures to read are turned into StorageError.
 */
#include "user_digits.h"

#include <span>

#include "commands.h"
#include "file_io.h"
#include "json_text.h"
#include "safe_file.h"
#include "utf8.h"

namespace quorvane::storage {

std::filesystem::path userDigitsPath(const std::filesystem::path& dataDir) { return dataDir / "user-digits.json"; }

std::string userDigitsLoad(const std::filesystem::path& dataDir) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readWholeFile(userDigitsPath(dataDir));
    } catch (const std::system_error& error) {
        // Before the first save there is no file, which counts as an empty list; other read errors
        // are reported.
        if (error.code() == std::errc::no_such_file_or_directory) return "[]";
        throw StorageError(systemErrorText(error));
    }
    std::string text(bytes.begin(), bytes.end());
    if (!isValidUtf8(text)) throw StorageError("user-digits.json : texte UTF-8 invalide");
    return text;
}

void checkUserDigitsText(std::string_view json) {
    // Checked before parsing so an oversized text costs nothing to refuse.
    if (json.size() > kMaxUserDigitsBytes) throw StorageError("dataset utilisateur trop volumineux");

    if (checkJsonTopLevel(json) != JsonTopLevel::List) {
        throw StorageError("le dataset utilisateur doit être une liste");
    }
}

void userDigitsSave(const std::filesystem::path& dataDir, const std::string& json) {
    // Must come first: a refused text throws here, before the stored file is touched.
    checkUserDigitsText(json);
    const auto* data = reinterpret_cast<const std::uint8_t*>(json.data());
    replaceFileSafely(userDigitsPath(dataDir), std::span(data, json.size()));
}

}  // namespace quorvane::storage
