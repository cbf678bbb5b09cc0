// The memory a library takes to store what its readers read.
#pragma once

namespace osmerin::bench {

// What a library's resident set grows by, in KiB, from idle (its folder of
// 1,000 documents indexed and their titles stored) to its peak while it
// stores a text of 1 MiB for each, as a reader of the bench's own hands
// them over as fast as they are taken; and that idle. -1 where the library
// did not finish.
struct StoringFigures {
    long idleKiB = -1;
    long aboveIdleKiB = -1;
};
StoringFigures storingThousandTexts();

}  // namespace osmerin::bench
