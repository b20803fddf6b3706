// `conch serve CONTENT_DIR [--port N] [--host 127.0.0.1] [--rate KIB]`: the embedded content
// server (ContentServer). It raises the soft open-file limit to the hard one, prints
// "serving <dir> on http://<host>:<port>" once it listens (an IPv6 host in brackets;
// --port 0 picks a free port), writes the server's access lines, and stops on SIGINT
// or SIGTERM within a second. --rate paces each response (KiB per second, 0 to
// 1048576), so a download on loopback takes as long as on a real line.
#pragma once

#include <memory>

#include "app/command.h"

namespace app {

std::unique_ptr<Command> MakeServeCommand();

}  // namespace app
