// `conch publish SOURCE_DIR CONTENT_DIR --package-version X --asset-version Y`:
// lays out a content server folder (the one WebServer addresses) from a folder of
// resource files: CONTENT_DIR/ABWorld/<file> for every file directly in SOURCE_DIR,
// "files.txt" (name|md5|size per line, lower-case MD5), "version.txt" (X|Y) and
// "dlc.txt" (the names of --dlc FILE, else empty). Options:
//   --package DIR     also writes DIR/files.txt (the resource files directly in the
//                     package folder, except the shell's own files) and DIR/version.txt
//   --apk FILE        builds an application package (a zip of DIR as "assets/...")
//   --apk-dir DIR     places the package there as "<identifier>_<X>.apk"
//   --identifier ID   the application identifier of that name (com.brinko.zt.vivo)
//   --sign-key PEM    signs version.txt, files.txt and patches.txt with an Ed25519
//                     private key ("<name>.sig", Base64) and prints the public key
//   --previous DIR    (repeatable) an earlier published content folder: for every
//                     file that changed since it (or since the package's copy, with
//                     --package) a delta patch goes into ABWorld and "patches.txt"
//                     lists them (publish_patches.h); without it an old
//                     "patches.txt" is removed
// Files are hashed and patches built on every core, with a progress line on a
// terminal.
// Files are written beside their target and renamed over it.
#pragma once

#include <memory>

#include "app/command.h"

namespace app {

std::unique_ptr<Command> MakePublishCommand();

}  // namespace app
