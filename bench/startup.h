// Start-up of the real program, as a whole process, against a floor program
// that builds the same widgets and loads the same libraries, and nothing
// else; and, for information, against one that loads Qt alone.
#pragma once

namespace osmerin::bench {

// Starts each program in turn, several times, on the offscreen platform with
// the start-up probe preloaded, and prints the start-up and idle memory rows.
void measureAndPrintStartup(const char* program, const char* floor, const char* qtOnly,
                            const char* probe);

}  // namespace osmerin::bench
