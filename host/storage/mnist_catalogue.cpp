#include "mnist_catalogue.h"

#include <array>

namespace quorvane::storage {

std::span<const MnistFile> mnistCatalogue() {
    static const std::array<MnistFile, 4> kCatalogue{{
        {"train-images", "train-images-idx3-ubyte.gz",
         "440fcabf73cc546fa21475e81ea370265605f56be210a4024d2ca8f203523609", 9912422},
        {"train-labels", "train-labels-idx1-ubyte.gz",
         "3552534a0a558bbed6aed32b30c495cca23d567ec52cac8be1a0730e8010255c", 28881},
        {"test-images", "t10k-images-idx3-ubyte.gz", "8d422c7b0a1c1c79245a5bcf07fe86e33eeafee792b84584aec276f5a2dbc4e6",
         1648877},
        {"test-labels", "t10k-labels-idx1-ubyte.gz", "f7ae60f92e00ec6debd23a6088c31dbd2371eca3ffa0defaefb259924204aec6",
         4542},
    }};
    return kCatalogue;
}

const MnistFile* findMnistFile(std::span<const MnistFile> catalogue, const std::string& key) {
    for (const MnistFile& row : catalogue) {
        if (row.key == key) return &row;
    }
    return nullptr;
}

}  // namespace quorvane::storage
