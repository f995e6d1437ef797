#pragma once

namespace zelk {

// What became of an entry handed to a store, so the caller can tell the user
// the truth: only `saved` is in the database now.
enum class StoreWrite {
    saved,
    // The database refused it (locked by another program, read-only, a full
    // disk): it waits in a file beside the database and goes in with the next
    // write or at the next start.
    keptOnDisk,
    // Not even that file could take it: it is retried with the next write
    // while Zelk runs, and lost if Zelk quits first.
    keptInMemory,
};

} // namespace zelk
