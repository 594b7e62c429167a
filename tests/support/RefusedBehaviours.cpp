// Every test program refuses to run while a behaviour class was refused at registration (two
// classes of one simple name): its tests would exercise a registry the game cannot have.
#include <gtest/gtest.h>

#include "platform/runtime/BehaviourRegistry.h"

namespace quorin::testing {
namespace {

class NoRefusedBehaviours : public ::testing::Environment {
public:
    void SetUp() override {
        for (const std::string& refusal : BehaviourRegistry::Refusals()) ADD_FAILURE() << refusal;
        if (!BehaviourRegistry::Refusals().empty()) GTEST_FAIL() << "behaviour classes were refused at start-up";
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new NoRefusedBehaviours);

}  // namespace
}  // namespace quorin::testing
