// The progress record in binary form (the player data file).
#include "fuzz/FuzzInput.h"
#include "persistence/PlayerProgress.h"
#include "platform/storage/BinaryRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorin::PlayerProgress record;
    std::string error;
    quorin::BinaryRecord::Read(quorin::fuzz::BytesOf(data, size), record, error);
    return 0;
}
