#pragma once

namespace quorin {

// The steps of WriteFileAtomically, in order.
enum class AtomicWriteStep { CreateTemporary, Write, Sync, Close, Rename, SyncFolder };

// Test seam: while one lives, WriteFileAtomically fails at the chosen step as the system
// would (a full disk at Write, after half the bytes reached the temporary file; a failing
// device at Sync; and so on), so tests can prove that the old file survives. The game never
// makes one. One at a time; frame thread only.
class AtomicWriteFault {
public:
    explicit AtomicWriteFault(AtomicWriteStep step);
    ~AtomicWriteFault();
    AtomicWriteFault(const AtomicWriteFault&) = delete;
    AtomicWriteFault& operator=(const AtomicWriteFault&) = delete;

    // Whether a live fault targets `step` (used by WriteFileAtomically only).
    static bool Hits(AtomicWriteStep step);
};

}  // namespace quorin
