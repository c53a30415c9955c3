#pragma once
// Importing the MNIST files from a folder the learner chose, for machines that cannot
// reach the mirrors.
//
// The folder and its sub-folders (one level deep) are searched for each catalogue
// row's file under the names it usually has: the catalogue's gzip name, the
// uncompressed name, and both with the dot of the original archives
// ("train-images.idx3-ubyte"), in any case. A candidate is accepted on its digest
// alone: the catalogue's gzip file as it is, an uncompressed file by the digest of its
// content, and any other gzip archive by the digest of its decompressed content (it
// is then stored uncompressed). The first accepted candidate of a row is copied into
// the "mnist" folder by safe replacement, so no half-copied file is ever seen under a
// final name. Rows already intact there are left alone.

#include <filesystem>
#include <span>

#include <nlohmann/json.hpp>

#include "mnist_catalogue.h"

namespace quorvane::storage {

// The report: {folder, files: [{key, outcome, form, source, refused: [{source,
// reason}]}], status}. `outcome` is "present" (already intact, not searched),
// "imported" (`form` and `source` say what was stored and from where), "refused"
// (candidates found, none accepted) or "missing" (no candidate); `refused` lists every
// candidate turned down with its French reason; `status` is the folder's status record
// afterwards. Throws StorageError when the folder cannot be listed, or the "mnist"
// folder or a file in it cannot be written; rows imported before stay in place.
nlohmann::json importMnistFiles(const std::filesystem::path& dataDir, const std::filesystem::path& source,
                                std::span<const MnistFile> catalogue);

}  // namespace quorvane::storage
