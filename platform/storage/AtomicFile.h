#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/runtime/Bytes.h"

namespace quorin {

// Replaces `path` with `bytes` so that a reader only ever sees the old file whole or the new
// file whole, whatever happens on the way (a crash, a full disk, a failing device):
//   1. a temporary file is created beside it (same folder, so the rename cannot cross disks),
//   2. the bytes are written and synced to the device, the temporary file closed,
//   3. it is renamed over `path`, and the folder is synced so that the rename itself lasts.
// On any failure before the rename the temporary file is removed, the old file is untouched,
// and false comes back with the reason in `error`. The folder must exist. A folder that
// cannot be synced after the rename (some file systems refuse) is logged as a warning: the
// new file is complete either way. The new file is readable by its owner only.
bool WriteFileAtomically(const std::filesystem::path& path, ByteView bytes, std::string& error);
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view text, std::string& error);

// Removes the temporary files that writes of `path` left beside it when the program was killed
// between creating one and renaming it (".<name>.XXXXXX", regular files only; nothing is
// followed through a link). Stores call it when they are first used. Returns how many went.
size_t RemoveAtomicWriteLeftovers(const std::filesystem::path& path);

// Told the path of every file WriteFileAtomically has put in place, after it is (not after a
// failed write): where the save folder lives in memory and has to be copied out to last, as in
// the browser, the copy follows each save. One listener at a time; nullptr removes it. Frame
// thread only.
using AtomicWriteListener = void (*)(const std::filesystem::path& path);
void SetAtomicWriteListener(AtomicWriteListener listener);

}  // namespace quorin
