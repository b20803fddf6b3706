// The back key from the terminal: Escape typed in a terminal, or a line "escape" on
// standard input when it is not a terminal, becomes an Escape key press.
#pragma once

namespace app {

// Starts the reader thread (once). The terminal is restored at exit.
void StartBackKeyReader();

}  // namespace app
