// `conch serve CONTENT_DIR [--port N] [--host 127.0.0.1] [--rate KIB]`: the embedded content
// server (ContentServer). It serves the files below CONTENT_DIR over HTTP/1.1 for GET
// and HEAD, with byte ranges and a Content-Length on every answer, decodes
// percent-encoded names, refuses paths that climb out of the folder, and prints one
// access line per request ("<client> <method> <path> <status> <bytes>", the path as
// sent). It prints "serving <dir> on http://<host>:<port>" once it listens (--port 0
// picks a free port) and stops on SIGINT or SIGTERM. --rate paces each response (KiB
// per second), so a download on loopback takes as long as on a real line.
#pragma once

#include <memory>

#include "app/command.h"

namespace app {

std::unique_ptr<Command> MakeServeCommand();

}  // namespace app
