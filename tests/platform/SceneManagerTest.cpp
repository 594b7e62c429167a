/*
 * Drives scene loading from request to result. A test registers a builder or writes a JSON file
 * into its own temporary folder, calls LoadScene, then runs a frame, because the request is only
 * carried out there. Outcomes are read from the active and kept scenes, from the journal that
 * HookRecorder components fill, from captured log lines and from the count of live objects. Failed
 * loads must leave the current scene running and report through the log.
 */
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Scene.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::HookRecorder;
using testing::Journal;
using testing::WorldTest;

// Carries plain data, so a test can prove that the same instance survives a load, and gives scene
// files and lookups a type to find.
class ScoreBoard : public NodeBehaviour {
public:
    int score = 0;
};
// Scene files name behaviours by text; without this registration "ScoreBoard" in the JSON below
// would fail just as "NoSuchThing" does.
QUORIN_REGISTER_BEHAVIOUR(ScoreBoard);

class SceneManagerTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Process id plus test name keeps test processes running side by side, and successive
        // tests in one process, from reading each other's scene files.
        folder_ =
            std::filesystem::temp_directory_path() / ("quorin-scenes-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        SceneManager::AddSceneFolder(folder_);
    }
    void TearDown() override {
        WorldTest::TearDown();
        std::filesystem::remove_all(folder_);
    }
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // following LoadScene. Writing the same name again replaces the old text.
    void WriteScene(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / (name + ".json")) << text;
    }
    std::filesystem::path folder_;
};

TEST_F(SceneManagerTest, ALoadReplacesTheSceneOnTheNextFrameAndKeepsKeptNodes) {
    // The builder captures the fixture by reference and runs later, inside RunFrames. Nodes it
    // creates land in the scene being loaded, with no need to use the Scene argument.
    SceneManager::RegisterBuilder(
        "First", [&](Scene&) { SceneNode::Create("Board")->AddComponent<HookRecorder>(&journal, "first"); });
    SceneManager::RegisterBuilder(
        "Second", [&](Scene&) { SceneNode::Create("Board")->AddComponent<HookRecorder>(&journal, "second"); });
    SceneManager::LoadScene("First");
    EXPECT_EQ(SceneManager::ActiveScene().RootCount(), 0u) << "nothing changes before the next frame";
    RunFrames(1);
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "First");

    SceneNode* manager = SceneNode::Create("Manager");
    manager->AddComponent<ScoreBoard>()->score = 42;
    // Moves the node out of "First" into the kept scene, which is where it is looked up after the
    // switch.
    manager->KeepAcrossSceneLoads();
    // A handle turns false once its node is destroyed, which a raw pointer could not show.
    Handle<SceneNode> firstBoard(SceneManager::ActiveScene().FindRoot("Board"));
    // Drops the hooks recorded while "First" started, so the comparison below covers the switch
    // alone.
    journal.clear();

    SceneManager::LoadScene("Second");
    RunFrames(1);
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "Second");
    EXPECT_FALSE(firstBoard);
    // The old scene's hooks all finish before the first hook of the new one, and the new scene
    // gets its start and first frame within the same RunFrames(1).
    EXPECT_EQ(journal, (Journal{"first:disabled", "first:destroyed", "second:created", "second:enabled", "second:start",
                                "second:frame"}));
    ASSERT_EQ(SceneManager::KeptScene().FindRoot("Manager"), manager);
    EXPECT_EQ(manager->GetComponent<ScoreBoard>()->score, 42);
}

TEST_F(SceneManagerTest, LoadedHandlersRunAfterTheNewSceneIsAwakeAndMayRemoveThemselves) {
    SceneManager::RegisterBuilder(
        "Main", [&](Scene&) { SceneNode::Create("Board")->AddComponent<HookRecorder>(&journal, "board"); });
    int once = 0;
    int calls = 0;
    // The handler captures the variable, not its value, so it reads the id that is assigned only
    // after the lambda has been built.
    once = SceneManager::AddSceneLoadedHandler([&](Scene& scene) {
        journal.push_back("loaded " + scene.Name());
        SceneManager::RemoveSceneLoadedHandler(once);
    });
    // Registered after the handler that removes itself: a removal in the middle of the pass must
    // not skip this one. One call per load gives 2.
    SceneManager::AddSceneLoadedHandler([&](Scene&) { ++calls; });
    SceneManager::LoadScene("Main");
    RunFrames(1);
    // Loading the name that is already active is a full load again, so the handlers run a second
    // time.
    SceneManager::LoadScene("Main");
    RunFrames(1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "loaded Main"), 1);
    EXPECT_EQ(journal[2], "loaded Main") << "after created and enabled, before start";
    EXPECT_EQ(journal[3], "board:start");
    EXPECT_EQ(calls, 2);
}

TEST_F(SceneManagerTest, AThrowingLoadedHandlerIsLoggedAndTheOtherHandlersStillRun) {
    SceneManager::RegisterBuilder("Main", [](Scene&) {});
    std::vector<std::string> heard;
    // The throwing handler is registered first, so the second entry in heard proves that the pass
    // went on after the exception.
    SceneManager::AddSceneLoadedHandler([&](Scene&) {
        heard.push_back("first");
        throw std::runtime_error("level list missing");
    });
    SceneManager::AddSceneLoadedHandler([&](Scene& scene) { heard.push_back("second " + scene.Name()); });
    LogCapture log;
    SceneManager::LoadScene("Main");
    // Two frames with one entry per handler also show that a failed handler is not tried again on
    // the next frame.
    EXPECT_NO_THROW(RunFrames(2));
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second Main"}));
    EXPECT_EQ(log.Lines(LogLevel::Error),
              std::vector<std::string>{"A scene-loaded handler of scene Main failed: level list missing"});
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "Main");
}

TEST_F(SceneManagerTest, SceneFilesBuildNodesAndBehavioursByTypeName) {
    WriteScene("Main", R"({ "nodes": [
        { "name": "Canvas", "children": [
            { "name": "Layer_top", "tag": "Top", "position": [0, 860], "scale": [1, 1, 1],
              "behaviours": [ { "type": "ScoreBoard" } ] },
            { "name": "Hidden", "active": false,
              "behaviours": [ { "type": "ScoreBoard", "enabled": false } ] } ] } ] })");
    SceneManager::LoadScene("Main");
    RunFrames(1);
    SceneNode* canvas = SceneManager::ActiveScene().FindRoot("Canvas");
    ASSERT_NE(canvas, nullptr);
    SceneNode* top = canvas->Find("Layer_top");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->Tag(), "Top");
    // The file gives two numbers, so z falls back to 0.
    EXPECT_EQ(top->LocalPosition(), (Vec3{0, 860, 0}));
    ASSERT_NE(top->GetComponent<ScoreBoard>(), nullptr);
    SceneNode* hidden = canvas->Find("Hidden");
    EXPECT_FALSE(hidden->ActiveSelf());
    EXPECT_FALSE(hidden->GetComponent<ScoreBoard>()->Enabled());
    // The one under "Hidden" is ruled out twice, by its inactive node and by its own disabled
    // flag.
    EXPECT_EQ(SceneManager::FindFirstBehaviour<ScoreBoard>(), top->GetComponent<ScoreBoard>());
}

TEST_F(SceneManagerTest, MalformedSceneDataIsReportedAndTheCurrentSceneStays) {
    struct Case {
        const char* text;
        const char* expectedPart;
    };
    // Errors name the node by its path from the root, as in Canvas/Top; a node without a name has
    // no path, so only the field is expected. The last text is valid JSON of the wrong shape.
    const Case cases[] = {
        {R"({ "nodes": [ { "name": "Canvas", "children": [ { "name": "Top", "position": [1] } ] } ] })",
         "node Canvas/Top: field \"position\": expected a list of 2 or 3 numbers"},
        {R"({ "nodes": [ { "name": "Canvas", "behaviours": [ { "type": "NoSuchThing" } ] } ] })",
         "node Canvas: field \"behaviours[0].type\": no behaviour type named NoSuchThing"},
        {R"({ "nodes": [ { "tag": "x" } ] })", "field \"name\": expected a text"},
        {R"({ "nodes": [ { "name": "Canvas", "colour": 3 } ] })", "node Canvas: field \"colour\": unknown field"},
        {R"({ "nodes": [ { "name": "Canvas" )", "parse error"},
        {R"([1, 2])", "a scene must be an object"},
    };
    SceneManager::RegisterBuilder(
        "Good", [&](Scene&) { SceneNode::Create("Board")->AddComponent<HookRecorder>(&journal, "good"); });
    SceneManager::LoadScene("Good");
    RunFrames(1);
    for (const Case& c : cases) {
        LogCapture log;
        // Taken anew for each case, so nodes built before the error was met, such as "Canvas" in
        // the first case, would show as a surplus.
        uint32_t liveBefore = ObjectTable::LiveCount();
        journal.clear();
        WriteScene("Broken", c.text);
        SceneManager::LoadScene("Broken");
        RunFrames(1);
        EXPECT_EQ(SceneManager::ActiveScene().Name(), "Good") << c.text;
        EXPECT_EQ(ObjectTable::LiveCount(), liveBefore) << "no half-built scene stays behind: " << c.text;
        // A lone frame entry means the running scene was neither disabled nor restarted by the
        // failed load.
        EXPECT_EQ(journal, Journal{"good:frame"}) << c.text;
        std::vector<std::string> errors = log.Lines(LogLevel::Error);
        // Stops here on a wrong count, since errors[0] is read next.
        ASSERT_EQ(errors.size(), 1u) << c.text;
        EXPECT_NE(errors[0].find("Broken.json"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.expectedPart), std::string::npos) << errors[0];
    }
}

TEST_F(SceneManagerTest, AThrowingBuilderIsAFailedLoadAndLeavesNothingBehind) {
    LogCapture log;
    SceneManager::RegisterBuilder("Good", [&](Scene&) { SceneNode::Create("Board"); });
    SceneManager::RegisterBuilder("Broken", [&](Scene&) {
        // The component is attached before the throw, yet the journal must stay empty: creation
        // hooks wait until the whole build has succeeded.
        SceneNode::Create("Half")->AddComponent<HookRecorder>(&journal, "half");
        throw std::runtime_error("template missing");
    });
    SceneManager::LoadScene("Good");
    RunFrames(1);
    uint32_t live = ObjectTable::LiveCount();
    SceneManager::LoadScene("Broken");
    RunFrames(1);
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "Good");
    EXPECT_EQ(ObjectTable::LiveCount(), live);
    EXPECT_TRUE(journal.empty()) << "the half-built scene never came to life";
    EXPECT_EQ(log.Lines(LogLevel::Error),
              std::vector<std::string>{"Scene Broken could not be loaded: template missing"});
    // New nodes must go to "Good" again; if the failed build stayed the target of Create, this
    // node would not be found there.
    SceneNode* after = SceneNode::Create("After");
    EXPECT_EQ(SceneManager::ActiveScene().FindRoot("After"), after);
}

TEST_F(SceneManagerTest, AnUnknownSceneIsReported) {
    LogCapture log;
    SceneManager::LoadScene("Nowhere");
    RunFrames(1);
    EXPECT_EQ(log.Lines(LogLevel::Error),
              std::vector<std::string>{
                  "Scene Nowhere could not be loaded: no builder and no file Nowhere.json in the scene folders"});
}

// Scene names reach the loader from data (a button's "LoadScene" binding in a template of
// the downloaded archive), so a name must not lead to a file outside the scene folders.
TEST_F(SceneManagerTest, ASceneNameThatLeavesTheSceneFoldersIsRefused) {
    // A sibling of the scene folder that really holds a loadable file, so a failed load means the
    // name was refused, not that the file was absent.
    const std::filesystem::path outside = folder_.parent_path() / (folder_.filename().string() + "-outside");
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "Elsewhere.json") << R"({"nodes": [{"name": "Planted"}]})";
    SceneManager::RegisterBuilder("Good", [](Scene&) {});
    SceneManager::LoadScene("Good");
    RunFrames(1);

    // One name climbs out with "..", the next is an absolute path, which would replace the folder
    // if simply joined to it.
    const std::string names[] = {"../" + outside.filename().string() + "/Elsewhere", (outside / "Elsewhere").string(),
                                 ""};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        LogCapture log;
        SceneManager::LoadScene(name);
        RunFrames(1);
        EXPECT_EQ(SceneManager::ActiveScene().Name(), "Good");
        EXPECT_EQ(SceneManager::FindNode("Planted"), nullptr);
        EXPECT_EQ(
            log.Lines(LogLevel::Error),
            std::vector<std::string>{"Scene " + name +
                                     " could not be loaded: the name is not that of a file inside the scene folders"});
    }
    // Lies beside folder_, not in it, so TearDown does not remove it.
    std::filesystem::remove_all(outside);
}

TEST_F(SceneManagerTest, FindFirstBehaviourSkipsInactiveNodesAndDisabledBehaviours) {
    SceneNode* off = SceneNode::Create("Off");
    off->AddComponent<ScoreBoard>();
    off->SetActive(false);
    SceneNode* on = SceneNode::Create("On");
    // Two of the same type on one node: the disabled first one must not end the search of that
    // node.
    on->AddComponent<ScoreBoard>()->SetEnabled(false);
    ScoreBoard* enabled = on->AddComponent<ScoreBoard>();
    SceneNode* kept = SceneNode::Create("Kept");
    kept->AddComponent<ScoreBoard>();
    kept->KeepAcrossSceneLoads();
    // Both this one and the one on "Kept" qualify; the active scene is preferred over the kept
    // scene.
    EXPECT_EQ(SceneManager::FindFirstBehaviour<ScoreBoard>(), enabled);
    // Takes effect without a frame, so the next lookup already falls through to the kept scene.
    DestroyImmediate(on);
    EXPECT_EQ(SceneManager::FindFirstBehaviour<ScoreBoard>(), kept->GetComponent<ScoreBoard>());
}

}  // namespace
}  // namespace quorin
