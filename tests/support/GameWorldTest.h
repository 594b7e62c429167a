#pragma once

#include <memory>
#include <string>

#include "platform/bridge/JavaClassBridge.h"
#include "platform/storage/DataFolders.h"
#include "support/AdRequests.h"
#include "support/ArchiveBuilder.h"
#include "support/DataFolderTest.h"
#include "support/TemporaryFolder.h"

namespace quorin::testing {

// A world set up as the launcher sets up the game's: a read-only data folder of the test's own
// whose settings name the ad class, the host's ad class answering under that name (it keeps
// every request), and a save folder of the test's own for the progress files.
class GameWorldTest : public DataFolderTest {
protected:
    static constexpr const char* kAdClass = "org.example.TestAds";

    TemporaryFolder saves;
    std::shared_ptr<AdRequests> ads = std::make_shared<AdRequests>();

    void Boot() override {
        DataFolderTest::Boot();
        DataFolders::SetWritable(saves.Path());
        JavaClassBridge::RegisterClass(kAdClass, ads);
    }
    void SetUp() override {
        DataFolderTest::SetUp();
        WriteFile("settings.json", ArchiveBuilder::BytesOf(std::string(R"({"adClassName": ")") + kAdClass + "\"}"));
    }
};

}  // namespace quorin::testing
