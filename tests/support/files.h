// Scratch folders and whole-file reads and writes for the tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// A fresh, empty folder for the running test below the build's scratch root:
// <root>/<test program>/<suite>.<test>, then `name` below it when given. Whatever was
// there is removed first, so a test never sees another run's files. Outside a test
// the folder is named for the running suite. Throws std::filesystem::filesystem_error
// when it cannot be made.
std::string ScratchDir(std::string_view name = {});

// A fresh, empty folder of its own for each call within the running test (numbered
// folders below ScratchDir()).
std::filesystem::path FreshDir();

// The whole file, or "" when it is missing or unreadable.
std::string ReadFile(const std::filesystem::path& path);

// Writes `bytes` as the whole file, creating its folders. Throws std::runtime_error
// when the file cannot be written.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace testsupport
