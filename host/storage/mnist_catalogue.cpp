/*
 * Keeps the built-in file table and offers each row as one of two forms, plus a look-up by key.
 * Nothing is copied on the way out: the span, the forms and the found pointer all refer to
 * existing rows, so those rows must outlive them.
 */
#include "mnist_catalogue.h"

#include <array>

namespace quorvane::storage {

std::span<const MnistFile> mnistCatalogue() {
    // Built once, on the first call, and kept until the program exits, so spans over it stay valid
    // between commands.
    static const std::array<MnistFile, 4> kCatalogue{{
        {"train-images", "train-images-idx3-ubyte.gz",
         "440fcabf73cc546fa21475e81ea370265605f56be210a4024d2ca8f203523609", 9912422, "train-images-idx3-ubyte",
         "ba891046e6505d7aadcbbe25680a0738ad16aec93bde7f9b65e87a2fc25776db", 47040016},
        {"train-labels", "train-labels-idx1-ubyte.gz",
         "3552534a0a558bbed6aed32b30c495cca23d567ec52cac8be1a0730e8010255c", 28881, "train-labels-idx1-ubyte",
         "65a50cbbf4e906d70832878ad85ccda5333a97f0f4c3dd2ef09a8a9eef7101c5", 60008},
        {"test-images", "t10k-images-idx3-ubyte.gz", "8d422c7b0a1c1c79245a5bcf07fe86e33eeafee792b84584aec276f5a2dbc4e6",
         1648877, "t10k-images-idx3-ubyte", "0fa7898d509279e482958e8ce81c8e77db3f2f8254e26661ceb7762c4d494ce7",
         7840016},
        {"test-labels", "t10k-labels-idx1-ubyte.gz", "f7ae60f92e00ec6debd23a6088c31dbd2371eca3ffa0defaefb259924204aec6",
         4542, "t10k-labels-idx1-ubyte", "ff7bcfd416de33731a308c3f266cc351222c34898ecbeaf847f06e48f7ec33f2", 10008},
    }};
    return kCatalogue;
}

// The form holds references to the row's strings; a temporary row would leave them dangling.
MnistForm gzipForm(const MnistFile& row) { return {"gzip", row.file, row.sha256, row.size}; }

MnistForm uncompressedForm(const MnistFile& row) {
    return {"uncompressed", row.uncompressedFile, row.uncompressedSha256, row.uncompressedSize};
}

// Ask this before using uncompressedForm, which would otherwise yield an empty name and digest
// with size 0.
bool hasUncompressedForm(const MnistFile& row) { return !row.uncompressedFile.empty(); }

const MnistFile* findMnistFile(std::span<const MnistFile> catalogue, const std::string& key) {
    for (const MnistFile& row : catalogue) {
        if (row.key == key) return &row;
    }
    return nullptr;
}

}  // namespace quorvane::storage
