// Prints how long mnist_status and mnist_read take on files of MNIST's real sizes:
//   mnist_status_ms <median>             status of the four files (11.6 MB digested)
//   mnist_read_train_images_ms <median>  read, digest and decompress 47 MB of images
// Fashion-MNIST's files stand in for MNIST's: for the status, each is cut to the
// MNIST file's size (the digests are computed whatever the content); for the read,
// the whole training-image file is used with a catalogue that knows its digest.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "commands.h"
#include "mnist_files.h"
#include "sha256.h"

namespace {

namespace fs = std::filesystem;
using quorvane::storage::MnistFile;

constexpr int kRuns = 7;

std::vector<char> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(fs::file_size(path));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void writeBytes(const fs::path& path, const char* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
}

template <typename Action>
double medianMilliseconds(Action action) {
    action();  // warm the page cache, as the second call of a session would be
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        action();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    const fs::path fashion = FASHION_MNIST_DIR;
    if (!fs::exists(fashion / "train-images-idx3-ubyte.gz")) {
        std::fprintf(stderr, "storage bench: %s missing (Debian package dataset-fashion-mnist)\n", fashion.c_str());
        return 1;
    }
    char pattern[] = "/tmp/quorvane-storage-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const fs::path dataDir = pattern;
    const fs::path mnist = dataDir / "mnist";
    fs::create_directories(mnist);

    const auto catalogue = quorvane::storage::mnistCatalogue();
    for (const MnistFile& row : catalogue) {
        const std::vector<char> bytes = readAll(fashion / row.file);
        writeBytes(mnist / row.file, bytes.data(), std::min<std::size_t>(bytes.size(), row.size));
    }
    const double statusMs = medianMilliseconds([&] { quorvane::storage::mnistStatus(dataDir); });

    const std::vector<char> images = readAll(fashion / catalogue[0].file);
    writeBytes(mnist / catalogue[0].file, images.data(), images.size());
    std::vector<MnistFile> knowing(catalogue.begin(), catalogue.end());
    knowing[0].sha256 = *quorvane::storage::fileSha256(mnist / catalogue[0].file);
    std::size_t decompressed = 0;
    const double readMs = medianMilliseconds(
        [&] { decompressed = quorvane::storage::readMnistFile(dataDir, "train-images", knowing).size(); });

    std::printf("mnist_status_ms %.1f\n", statusMs);
    std::printf("mnist_read_train_images_ms %.1f\n", readMs);
    std::printf(
        "# status over %.1f MB; read of %.1f MB compressed into %.1f MB; median of %d runs\n",
        [&] {
            double total = 0;
            for (const MnistFile& row : catalogue) total += static_cast<double>(row.size);
            return total / 1e6;
        }(),
        static_cast<double>(images.size()) / 1e6, static_cast<double>(decompressed) / 1e6, kRuns);
    fs::remove_all(dataDir);
    return 0;
}
