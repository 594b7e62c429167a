// The progress record as JSON text (the progress file).
#include "fuzz/FuzzInput.h"
#include "persistence/PlayerProgress.h"
#include "platform/storage/JsonRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorin::PlayerProgress record;
    std::string error;
    quorin::JsonRecord::Read(quorin::fuzz::TextOf(data, size), record, error);
    return 0;
}
