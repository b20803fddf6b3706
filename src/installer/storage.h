// Local storage and file access of the installer: text files of the data directory
// and of the package directory (read through the engine's web request on Android,
// where the package directory is a "jar:file://...!/assets" address), copying out
// of the package, cleaning the data directory, writing a text file atomically and
// flushing the file system.
//
// Thread safety: main thread only, except WriteTextAtomically and FlushFileSystem
// (any thread).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/core/status.h"
#include "engine/core/task.h"

namespace installer {

using TextCallback = std::function<void(const std::optional<std::string>& text)>;

// The text of data directory + "/" + fileName, or none when it does not exist or
// cannot be read.
std::optional<std::string> ReadFileExternalStorage(const std::string& fileName);

// Hands the text of package directory + "/" + fileName (none when unreadable) to
// `callback`; on Android after a web request, elsewhere at once.
engine::Task ReadFileInternalStorage(std::string fileName, TextCallback callback);

// The data directory's file when it exists, otherwise the package's.
engine::Task ReadFile(std::string fileName, TextCallback callback);

// Hands the body of a web request for `url` to `callback`, or none after logging
// "ReadFileWebserver Error=" and the error.
engine::Task ReadFileWebserver(std::string url, TextCallback callback);

// Copies a file of the package (through a web request on Android) to `destFileName`,
// creating its folder; logs "CopyFile Error" on failure.
engine::Task CopyFile(std::string sourceFileName, std::string destFileName);

// Deletes every file directly inside the data directory, logging each as
// "[i/n] InstallerClear aFile=<path>"; "version.txt" goes last, so an interrupted
// clear is done again at the next start. Throws engine::Error when a file cannot be
// deleted.
void ClearExternalStorage();

// Deletes the partial downloads ("*.downloading") directly inside the data
// directory, logging "ClearDownloadingFile filePath=<path>" for each. With
// `keepResumable`, a partial that carries its validator (net/kept_partial.h) is
// kept for the next download of its file to resume ("ClearDownloadingFile kept
// filePath=<path>"). Throws engine::Error when one cannot be deleted.
void ClearDownloadingFile(bool keepResumable = false);

// Writes `text` to `path` + ".downloading", flushes it to the disk and renames it
// over `path`. Throws engine::Error ("failed to write '<path>': <reason>").
void WriteTextAtomically(const std::string& path, const std::string& text);

// Makes everything written to the file system that holds `dir` durable (syncfs):
// file data, renames and new names alike. Throws engine::Error ("failed to flush
// '<dir>': <reason>").
void FlushFileSystem(const std::string& dir);

}  // namespace installer
