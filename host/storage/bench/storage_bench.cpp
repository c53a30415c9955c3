// Prints how long mnist_status and mnist_read take on the real MNIST files, in both forms
// the "mnist" folder may hold them (written by `make real-mnist`):
//   mnist_status_ms                           status of the four gzip files (11.6 MB digested)
//   mnist_status_uncompressed_ms              status of the four uncompressed files (54.9 MB)
//   mnist_read_train_images_ms                read, digest and decompress the training images
//   mnist_read_train_images_uncompressed_ms   read and digest the uncompressed training images
// Each figure is the median wall time of several runs after one that warms the page cache,
// as the second call of a session would find it; the thread's processor time follows in
// brackets, since the machine is shared.

#include <time.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "mnist_catalogue.h"

namespace {

namespace fs = std::filesystem;
using quorvane::storage::MnistFile;

constexpr int kRuns = 9;

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Timing {
    double wallMs;
    double cpuMs;
};

Timing medianOf(const std::function<void()>& action) {
    action();
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int run = 0; run < kRuns; ++run) {
        const double cpuStart = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        action();
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[kRuns / 2], cpu[kRuns / 2]};
}

void print(const char* name, const Timing& timing) {
    std::printf("%s: %.1f ms (processor %.1f ms)\n", name, timing.wallMs, timing.cpuMs);
}

// A data directory whose "mnist" folder links to the real files of one form.
fs::path dataDirWith(const fs::path& scratch, const fs::path& source, bool gzip) {
    const fs::path dataDir = scratch / (gzip ? "gzip" : "uncompressed");
    fs::create_directories(dataDir / "mnist");
    for (const MnistFile& row : quorvane::storage::mnistCatalogue()) {
        const std::string& name = gzip ? row.file : row.uncompressedFile;
        fs::create_symlink(source / name, dataDir / "mnist" / name);
    }
    return dataDir;
}

}  // namespace

int main() {
    const fs::path real = REAL_MNIST_DIR;
    if (!fs::exists(real / "gzip" / "train-images-idx3-ubyte.gz") ||
        !fs::exists(real / "uncompressed" / "train-images-idx3-ubyte")) {
        std::fprintf(stderr, "storage bench: %s incomplete (make real-mnist)\n", real.c_str());
        return 1;
    }
    char pattern[] = "/tmp/quorvane-storage-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const fs::path scratch = pattern;
    const fs::path gzipDir = dataDirWith(scratch, real / "gzip", true);
    const fs::path uncompressedDir = dataDirWith(scratch, real / "uncompressed", false);

    bool ready = true;
    std::size_t trainBytes = 0;
    auto status = [&](const fs::path& dataDir) {
        return [&, dataDir] { ready = ready && quorvane::storage::mnistStatus(dataDir)["ready"].get<bool>(); };
    };
    auto read = [&](const fs::path& dataDir) {
        return [&, dataDir] { trainBytes = quorvane::storage::mnistRead(dataDir, "train-images").size(); };
    };
    print("mnist_status_ms", medianOf(status(gzipDir)));
    print("mnist_status_uncompressed_ms", medianOf(status(uncompressedDir)));
    print("mnist_read_train_images_ms", medianOf(read(gzipDir)));
    print("mnist_read_train_images_uncompressed_ms", medianOf(read(uncompressedDir)));
    std::printf("# real MNIST from %s; %zu bytes of training images; median of %d runs\n", real.c_str(), trainBytes,
                kRuns);
    fs::remove_all(scratch);
    return ready && trainBytes == 47040016 ? 0 : 1;
}
