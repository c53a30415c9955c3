#pragma once
// Safe replacement of a stored file.
//
// replaceFileSafely(target, bytes) writes the complete new content to a temporary file
// beside the target, flushes it to the disk, and renames it over the target, then flushes
// the folder so the rename itself survives a power cut. A reader, or a process started
// after a crash at any moment, sees either the old complete file or the new complete file,
// never a mixture.
//
// Every writer gets a temporary name of its own (the target's stem, the process id and a
// random part, extension "tmp"), so two writers of the same file never write into one
// temporary file. A save first removes the temporary files of the same target left by
// processes that no longer run.
//
// On failure the target is untouched, the temporary file is removed when possible, and
// StorageError carries the system's message for the failing operation.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "file_calls.h"

namespace quorvane::storage {

// "models/<id>.qvmodel" -> "models/<id>.<pid>-<random>.tmp";
// "user-digits.json" -> "user-digits.<pid>-<random>.tmp". A new name at every call.
std::filesystem::path temporaryPathFor(const std::filesystem::path& target);

// True for the temporary names of `target`: those above, and the plain "<stem>.tmp" that
// earlier versions used.
bool isTemporaryFor(const std::filesystem::path& target, const std::filesystem::path& candidate);

// Creates the target's folder with all missing parents, then replaces the file.
void replaceFileSafely(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// The same replacement for a file the learner placed outside the data directory (an export):
// the folder must exist already, and nothing else in it is touched, so no leftover is cleared
// (a file of the learner's could bear a leftover's name).
void replaceOutsideFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// Stores `bytes` as a new file, never replacing one: the complete content goes to a temporary
// file beside nameFor(0), which then takes the first of nameFor(0), nameFor(1), ... up to
// nameFor(attempts - 1) that does not exist yet, in one step that fails rather than replace
// (two writers choosing the same name cannot both have it). Returns the name taken. The names
// must share one folder, which is created with its missing parents. When every name is taken,
// throws the system's text for an existing file; the temporary file is removed on any failure.
std::filesystem::path createNewFileSafely(const std::function<std::filesystem::path(int attempt)>& nameFor,
                                          int attempts, std::span<const std::uint8_t> bytes);
// The same through the given system calls (tests force failures and watch the order).
void replaceFileSafely(const std::filesystem::path& target, std::span<const std::uint8_t> bytes, FileCalls& calls);

}  // namespace quorvane::storage
