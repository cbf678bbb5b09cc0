// Memory of whole searches, each measure in a child process of its own so
// that nothing else has raised its figures.
#pragma once

namespace osmerin::bench {

// Runs the searches and prints their rows; call before the parent makes its
// own QApplication.
void measureAndPrintMemory(int argc, char* argv[]);

}  // namespace osmerin::bench
