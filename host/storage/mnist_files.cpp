/*
 * Reports on the dataset files kept in the "mnist" folder and hands out their content, where a
 * catalogue row may be stored as a gzip file, uncompressed, or both. The status path examines the
 * forms of each row and turns the one that best describes it into a JSON record. The read path
 * loads a form whole, hashes the loaded bytes and returns content only when the digest is the
 * catalogue's. Nothing is remembered between calls, so each status or read goes back to the disk.
 */
#include "mnist_files.h"

#include <sys/stat.h>
#include <cerrno>

#include "file_io.h"
#include "gzip.h"
#include "sha256.h"
#include "storage_error.h"
#include "utf8.h"

namespace quorvane::storage {

std::filesystem::path mnistFolder(const std::filesystem::path& dataDir) { return dataDir / "mnist"; }

// Linux allows any bytes in a path, while nlohmann::json throws when it dumps a string that is not
// UTF-8, so a path is cleaned here before it enters a record.
std::string displayPath(const std::filesystem::path& path) { return replaceInvalidUtf8(path.native()); }

namespace {

// What the folder holds under one form's name.
struct Examined {
    bool present = false;
    std::uint64_t size = 0;
    // Stays empty for an absent file; fileRecord then writes a JSON null.
    std::optional<std::string> digest;
    bool verified = false;
};

Examined examine(const std::filesystem::path& folder, const MnistForm& form) {
    Examined found;
    struct stat info {};
    // stat follows links, so a link to an existing file counts as present. Any failure of stat,
    // not just a missing file, counts as absent.
    found.present = ::stat((folder / form.file).c_str(), &info) == 0;
    if (!found.present) return found;
    found.size = static_cast<std::uint64_t>(info.st_size);
    found.digest = fileSha256(folder / form.file);
    // An empty optional never equals a string, so a file without a digest is not verified.
    found.verified = found.digest == form.sha256;
    return found;
}

nlohmann::ordered_json fileRecord(const MnistFile& row, const MnistForm& form, const Examined& found) {
    nlohmann::ordered_json record;
    record["key"] = row.key;
    record["file"] = form.file;
    record["present"] = found.present;
    record["size"] = found.size;
    record["expectedSize"] = form.size;
    record["expectedSha256"] = form.sha256;
    record["sha256"] = found.digest ? nlohmann::ordered_json(*found.digest) : nlohmann::ordered_json(nullptr);
    record["verified"] = found.verified;
    record["form"] = form.name;
    return record;
}

nlohmann::ordered_json fileStatus(const std::filesystem::path& folder, const MnistFile& row) {
    const Examined gzip = examine(folder, gzipForm(row));
    // A row without an uncompressed form is described by its gzip file even when that file is
    // absent or damaged.
    if (gzip.verified || !hasUncompressedForm(row)) return fileRecord(row, gzipForm(row), gzip);
    // Digested only when the gzip file does not settle the row: 47 MB for the images.
    const Examined uncompressed = examine(folder, uncompressedForm(row));
    // With both files damaged the gzip record is returned; with a damaged uncompressed file alone,
    // that one; with neither, the gzip record with present set to false.
    if (uncompressed.verified || (uncompressed.present && !gzip.present)) {
        return fileRecord(row, uncompressedForm(row), uncompressed);
    }
    return fileRecord(row, gzipForm(row), gzip);
}

}  // namespace

nlohmann::ordered_json mnistFolderStatus(const std::filesystem::path& dataDir, std::span<const MnistFile> catalogue) {
    const std::filesystem::path folder = mnistFolder(dataDir);
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    bool ready = true;
    for (const MnistFile& row : catalogue) {
        nlohmann::ordered_json record = fileStatus(folder, row);
        // The record is built before this test, so rows after a failing one are still listed. An
        // empty catalogue leaves ready true.
        ready = ready && record["verified"].get<bool>();
        files.push_back(std::move(record));
    }

    nlohmann::ordered_json status;
    status["directory"] = displayPath(folder);
    status["ready"] = ready;
    status["files"] = std::move(files);
    return status;
}

bool mnistRowIntact(const std::filesystem::path& folder, const MnistFile& row) {
    // The gzip file is hashed first, and a match spares hashing the uncompressed one.
    if (fileSha256(folder / row.file) == row.sha256) return true;
    return hasUncompressedForm(row) && fileSha256(folder / row.uncompressedFile) == row.uncompressedSha256;
}

namespace {

// One form of a row read whole from the folder, with what went wrong if anything.
struct ReadForm {
    const MnistForm form;
    std::vector<std::uint8_t> bytes = {};
    std::string readError = {};  // the system's text when the file could not be read
    bool missing = false;
    std::string digest = {};

    // readForm keeps the bytes even when the digest differs, so callers must ask this before using
    // them.
    bool intact() const { return readError.empty() && digest == form.sha256; }

    // Call only on a form that is not intact: it throws in every case, and would describe an
    // intact file as corrupt.
    [[noreturn]] void fail() const {
        if (!readError.empty()) throw StorageError(form.file + " illisible : " + readError);
        throw StorageError(form.file + " : empreinte inattendue (" + digest + "), le fichier est corrompu ou modifié");
    }
};

ReadForm readForm(const std::filesystem::path& folder, const MnistForm& form) {
    ReadForm read{form};
    try {
        read.bytes = readWholeFile(folder / form.file);
    } catch (const std::system_error& error) {
        read.readError = systemErrorText(error);
        // Only ENOENT counts as missing. A file that exists but cannot be opened keeps its own
        // error, which readMnistFile may then report.
        read.missing = error.code().value() == ENOENT;
        return read;
    }
    // Proved here, not trusted from an earlier status: the file may have changed since.
    read.digest = sha256Hex(read.bytes);
    return read;
}

std::vector<std::uint8_t> decompress(const MnistFile& row, std::span<const std::uint8_t> compressed) {
    try {
        // gunzip's failure is rethrown as a StorageError that names the row's gzip file.
        return gunzip(compressed);
    } catch (const std::runtime_error& error) {
        throw StorageError(row.file + " : décompression impossible : " + error.what());
    }
}

}  // namespace

std::vector<std::uint8_t> readMnistFile(const std::filesystem::path& dataDir, const std::string& key,
                                        std::span<const MnistFile> catalogue) {
    const MnistFile* row = findMnistFile(catalogue, key);
    if (row == nullptr) throw StorageError("fichier MNIST inconnu");
    const std::filesystem::path folder = mnistFolder(dataDir);

    // Only the catalogue's exact bytes ever reach the decompressor.
    ReadForm gzip = readForm(folder, gzipForm(*row));
    if (gzip.intact()) return decompress(*row, gzip.bytes);
    if (hasUncompressedForm(*row)) {
        ReadForm uncompressed = readForm(folder, uncompressedForm(*row));
        // A plain return would copy this member of a local; the move hands over the buffer
        // instead.
        if (uncompressed.intact()) return std::move(uncompressed.bytes);
        // The failure told is that of the file present, the gzip file first.
        if (gzip.missing && !uncompressed.missing) uncompressed.fail();
    }
    // Reached when no form is intact, including when both are missing. fail() never returns, so no
    // return statement follows.
    gzip.fail();
}

}  // namespace quorvane::storage
