/*
 * Fills the "mnist" folder from files found in a chosen folder and its direct sub-folders. The
 * source is listed once, then each catalogue row picks its candidates from that list by name and
 * judges them in order until one is accepted and stored. A name only makes a file a candidate; its
 * digest, or that of its decompressed content, decides. A refusal is kept as text and the search
 * goes on, whereas a failure to store throws and ends the import. The closing status is computed
 * from the disk once all rows are done.
 */
#include "mnist_import.h"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>
#include <tuple>
#include <variant>
#include <vector>

#include "file_io.h"
#include "gzip.h"
#include "mnist_files.h"
#include "safe_file.h"
#include "sha256.h"
#include "storage_error.h"

namespace quorvane::storage {

namespace {

namespace fs = std::filesystem;

// Folds only A to Z and ignores the locale, so the bytes of accented UTF-8 letters pass unchanged.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return text;
}

// "train-images-idx3-ubyte" -> "train-images.idx3-ubyte", the name inside the original archives.
std::string dottedName(const std::string& uncompressedFile) {
    std::string dotted = uncompressedFile;
    const std::size_t dash = dotted.find("-idx");
    // Only the first "-idx" changes. A name without it comes back as it was, and acceptedNames
    // then holds it twice, where std::find stops at the first.
    if (dash != std::string::npos) dotted[dash] = '.';
    return dotted;
}

// The names a row's file goes by, in order of preference, lower-case.
std::vector<std::string> acceptedNames(const MnistFile& row) {
    // The position in this list is the name rank that candidatesFor sorts by, so reordering the
    // names changes which copy is tried first.
    std::vector<std::string> names{lowerCase(row.file)};
    if (hasUncompressedForm(row)) {
        const std::string dotted = lowerCase(dottedName(row.uncompressedFile));
        names.push_back(lowerCase(row.uncompressedFile));
        names.push_back(dotted);
        names.push_back(dotted + ".gz");
    }
    return names;
}

// The plain files of a folder, by name; an unreadable folder gives none.
std::vector<fs::path> filesIn(const fs::path& folder, std::vector<fs::path>* subFolders) {
    // Files seen before an error partway through the listing are kept; the error only ends the
    // loop.
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        // Kept apart from the loop's error, so one entry whose kind cannot be read is skipped
        // without ending the listing.
        std::error_code kindError;
        // Both kind tests follow links: a link to a file is listed as a file, and a link to a
        // folder is searched as a sub-folder.
        if (it->is_regular_file(kindError)) {
            files.push_back(it->path());
        } else if (subFolders != nullptr && it->is_directory(kindError)) {
            subFolders->push_back(it->path());
        }
    }
    // Directory iteration has no defined order; sorting makes repeated imports try files in the
    // same order.
    std::sort(files.begin(), files.end());
    return files;
}

// Every plain file of the folder, then of each sub-folder, in name order.
std::vector<fs::path> filesToSearch(const fs::path& source) {
    std::error_code error;
    if (!fs::is_directory(source, error)) {
        // A path that exists but is not a folder makes is_directory return false without an error,
        // so ENOTDIR supplies the text.
        const int number = error ? error.value() : ENOTDIR;
        throw StorageError("dossier illisible : " + displayPath(source) + " : " + systemErrorText(number));
    }
    std::vector<fs::path> subFolders;
    std::vector<fs::path> files = filesIn(source, &subFolders);
    std::sort(subFolders.begin(), subFolders.end());
    for (const fs::path& folder : subFolders) {
        // The null pointer stops the search one level down. Appending folder by folder keeps the
        // files of one folder adjacent, which candidatesFor needs for its ranks.
        const std::vector<fs::path> inner = filesIn(folder, nullptr);
        files.insert(files.end(), inner.begin(), inner.end());
    }
    return files;
}

// The candidates of one row: top folder first, then each sub-folder; within a
// folder, by the order of the names.
std::vector<fs::path> candidatesFor(const MnistFile& row, const std::vector<fs::path>& files) {
    const std::vector<std::string> names = acceptedNames(row);
    std::vector<std::tuple<std::size_t, std::size_t, fs::path>> found;  // folder rank, name rank, file
    std::size_t folderRank = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The rank grows each time the parent folder changes: s/a, s/b, s/x/c get 0, 0, 1. When
        // the top folder holds no file, the first sub-folder with files takes rank 0.
        if (i > 0 && files[i].parent_path() != files[i - 1].parent_path()) ++folderRank;
        const auto name = std::find(names.begin(), names.end(), lowerCase(files[i].filename().string()));
        if (name != names.end()) found.emplace_back(folderRank, name - names.begin(), files[i]);
    }
    // Tuples compare the folder rank first, so the second name in the top folder (0, 1) comes
    // before the preferred name in a sub-folder (1, 0). Names that differ only in case tie on both
    // ranks and fall back to the path.
    std::sort(found.begin(), found.end());
    std::vector<fs::path> candidates;
    for (const auto& entry : found) candidates.push_back(std::get<2>(entry));
    return candidates;
}

// "47 040 016", digits grouped as French writes them (narrow no-break spaces).
std::string groupedDigits(std::uint64_t number) {
    std::string digits = std::to_string(number);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in where the digits left are a multiple of three: 47040016 has 8
        // digits, so before index 2 (6 left) and index 5 (3 left). The test on i keeps one from
        // leading a number such as 123456.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += "\u202f";
        grouped += digits[i];
    }
    return grouped;
}

// The form gives the name to store under and the bytes what to write. They need not be the
// candidate's own: an archive judged by its content is stored decompressed.
struct Accepted {
    MnistForm form;
    std::vector<std::uint8_t> bytes;
};
using Verdict = std::variant<Accepted, std::string>;  // the file to store, or why not

// Verdicts are built from std::string, never from a bare literal: clang 14 crashes choosing
// the variant alternative for a char array.
const char kNotThisFile[] = "contenu différent du fichier MNIST attendu (empreinte SHA-256 différente)";

// Tests the two bytes that open a gzip stream rather than the extension, so uncompressed data
// named ".gz" is still judged as uncompressed.
bool looksGzip(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
}

// A gzip archive other than the catalogue's: accepted when its content is the row's.
Verdict judgeOtherArchive(const MnistFile& row, std::span<const std::uint8_t> bytes) {
    if (!hasUncompressedForm(row)) return std::string(kNotThisFile);
    std::vector<std::uint8_t> content;
    try {
        // The expected size serves as the limit. Content shorter than that passes here and is
        // refused by its digest below.
        content = gunzip(bytes, row.uncompressedSize);
    } catch (const DecompressedTooLarge&) {
        return "archive dont le contenu dépasse " + groupedDigits(row.uncompressedSize) + " octets";
    } catch (const std::runtime_error& error) {
        return std::string("archive gzip illisible : ") + error.what();
    }
    if (sha256Hex(content) != row.uncompressedSha256) return std::string(kNotThisFile);
    return Accepted{uncompressedForm(row), std::move(content)};
}

// With an uncompressed size of 47040016, larger than the gzip size, the read limit is 47040016 +
// 735000 + 4096 = 47779112 bytes. A row's own gzip file always fits, since its size is one side of
// the max.
Verdict judge(const MnistFile& row, const fs::path& candidate) {
    // Nothing legitimate is larger than the uncompressed file plus a stored archive's framing.
    const std::uint64_t limit = std::max(row.size, row.uncompressedSize) + row.uncompressedSize / 64 + 4096;
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readWholeFile(candidate, limit);
    } catch (const std::system_error& error) {
        if (error.code().value() == EFBIG) return std::string("trop volumineux pour ce fichier MNIST");
        return "illisible : " + systemErrorText(error);
    }
    if (looksGzip(bytes)) {
        // The catalogue's own archive is kept as it is; any other one is decompressed and judged
        // by its content.
        if (sha256Hex(bytes) == row.sha256) return Accepted{gzipForm(row), std::move(bytes)};
        return judgeOtherArchive(row, bytes);
    }
    if (!hasUncompressedForm(row)) return std::string(kNotThisFile);
    // Comparing sizes first gives a more precise reason and spares hashing a file that cannot
    // match.
    if (bytes.size() != row.uncompressedSize) {
        return "taille inattendue : " + groupedDigits(bytes.size()) + " octets au lieu de " +
               groupedDigits(row.uncompressedSize);
    }
    if (sha256Hex(bytes) != row.uncompressedSha256) return std::string(kNotThisFile);
    return Accepted{uncompressedForm(row), std::move(bytes)};
}

// The error is rethrown with the file's name in front. importRow does not catch it, so it ends the
// whole import.
void store(const fs::path& folder, const Accepted& accepted) {
    try {
        replaceFileSafely(folder / accepted.form.file, accepted.bytes);
    } catch (const StorageError& error) {
        throw StorageError(accepted.form.file + " : copie impossible : " + error.what());
    }
}

nlohmann::json importRow(const fs::path& folder, const MnistFile& row, const std::vector<fs::path>& files) {
    nlohmann::json record{{"key", row.key}, {"outcome", "missing"}, {"form", nullptr}, {"source", nullptr}};
    nlohmann::json refused = nlohmann::json::array();
    // Checked before the search, so an intact row costs no reading of candidates and is not
    // overwritten.
    if (mnistRowIntact(folder, row)) {
        record["outcome"] = "present";
    } else {
        for (const fs::path& candidate : candidatesFor(row, files)) {
            Verdict verdict = judge(row, candidate);
            if (const std::string* reason = std::get_if<std::string>(&verdict)) {
                refused.push_back({{"source", displayPath(candidate)}, {"reason", *reason}});
                // Provisional: a later candidate that is accepted turns this into "imported",
                // while the refusals before it stay listed.
                record["outcome"] = "refused";
                continue;
            }
            const Accepted& accepted = std::get<Accepted>(verdict);
            // Stored before the record says "imported", so a failed write cannot be reported as a
            // success.
            store(folder, accepted);
            record["outcome"] = "imported";
            record["form"] = accepted.form.name;
            record["source"] = displayPath(candidate);
            break;
        }
    }
    record["refused"] = std::move(refused);
    return record;
}

}  // namespace

nlohmann::json importMnistFiles(const fs::path& dataDir, const fs::path& source, std::span<const MnistFile> catalogue) {
    // Listed before the "mnist" folder is created, so an unreadable source throws without leaving
    // a new folder behind.
    const std::vector<fs::path> files = filesToSearch(source);
    const fs::path folder = mnistFolder(dataDir);
    // createFolders returns an error number, with zero meaning success.
    if (const int error = createFolders(folder)) {
        throw StorageError("création de " + displayPath(folder) + " : " + systemErrorText(error));
    }
    nlohmann::json rows = nlohmann::json::array();
    for (const MnistFile& row : catalogue) rows.push_back(importRow(folder, row, files));

    nlohmann::json report;
    report["folder"] = displayPath(source);
    report["files"] = std::move(rows);
    report["status"] = mnistFolderStatus(dataDir, catalogue);
    return report;
}

}  // namespace quorvane::storage
