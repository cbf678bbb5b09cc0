// The local site as a server, side by side with nginx serving the same
// bytes on this machine: searches per second, latency, a large download,
// searches beside throttled downloads and beside slow clients.
#pragma once

namespace osmerin::bench {

// Runs `docsite` (the osmerin-docsite program) and nginx as child processes
// on free loopback ports, loads them from this process, prints the rows.
void measureAndPrintSite(const char* docsite);

}  // namespace osmerin::bench
