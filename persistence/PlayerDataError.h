#pragma once

#include <stdexcept>

namespace quorin {

// A binary progress file that could not be written or read back (a full disk, a damaged or
// cut file, a file of another record). Thrown by PlayerDataManager once the file is closed;
// what() names the file and the reason.
class PlayerDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quorin
