#pragma once
// Safe replacement of a stored file.
//
// replaceFileSafely(target, bytes) writes the complete new content to a temporary
// file beside the target (same name, extension "tmp"), flushes it to the disk, and
// renames it over the target, then flushes the folder so the rename itself survives
// a power cut. A reader, or a process started after a crash at any moment, sees
// either the old complete file or the new complete file, never a mixture.
//
// On failure the target is untouched, the temporary file is removed when possible,
// and StorageError carries the system's message for the failing operation.

#include <cstdint>
#include <filesystem>
#include <span>

namespace quorvane::storage {

// "models/<id>.qvmodel" -> "models/<id>.tmp"; "user-digits.json" -> "user-digits.tmp".
std::filesystem::path temporaryPathFor(const std::filesystem::path& target);

// Creates the target's folder with all missing parents, then replaces the file.
void replaceFileSafely(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

}  // namespace quorvane::storage
