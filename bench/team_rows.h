// A team's site as the package sets it up: an indexing site, two replicas
// and nginx from the shipped template, side by side with one site alone and
// with nginx sending a file itself.
#pragma once

namespace osmerin::bench {

// Runs `docsite` (the osmerin-docsite program) as an indexing site and two
// replicas, and nginx from `nginxTemplate`, on free loopback ports; loads
// them from this process and prints the rows.
void measureAndPrintTeam(const char* docsite, const char* nginxTemplate);

}  // namespace osmerin::bench
