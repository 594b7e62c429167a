#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/App.h"
#include "core/ResPath.h"
#include "panels/PanelBase.h"
#include "panels/PanelManager.h"
#include "panels/PanelObjectPool.h"
#include "panels/TipsManager.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/SceneNode.h"
#include "platform/storage/DataFolders.h"
#include "support/ArchiveBuilder.h"
#include "support/DataFolderTest.h"
#include "support/LogPrinting.h"
#include "support/TemporaryFolder.h"
#include "support/WorldTest.h"

namespace quorin::testing {

// Stands in for a panel's own behaviour: counts its hooks and remembers every InitializePanel
// call with what the panel looked like at that moment.
class PanelProbe : public PanelBase {
public:
    struct Initialized {
        const PanelParameters* parameters = nullptr;
        std::string tips;  // the "tips" value when it is a string
        bool active = false;
        SceneNode* parent = nullptr;
        Vec3 position;
        float rotation = 0;
        Vec3 scale;
    };
    int enabled = 0;
    int disabled = 0;
    std::vector<Initialized> initialized;

    void InitializePanel(const PanelParameters& parameters) override;

protected:
    void OnEnabled() override { ++enabled; }
    void OnDisabled() override { ++disabled; }
};

// The UI archive in small: panels laid out away from the origin, so a clone that lost or
// recomputed its template's placement shows it. "PanelTips" and "PanelLoad" carry the probe.
inline ArchiveBuilder PanelArchive() {
    ArchiveBuilder builder;
    builder
        .Template("PanelLoad", R"({"nodes": [{"name": "PanelLoad", "position": [10, 20, 0], "rotation": 15,
                                   "scale": [2, 2, 1], "behaviours": [{"type": "PanelProbe"}],
                                   "children": [{"name": "btn_start"}]}]})")
        .Template("PanelResult", R"({"nodes": [{"name": "PanelResult", "position": [0, -40, 0]}]})")
        .Template("PanelTips", R"({"nodes": [{"name": "PanelTips", "position": [5, 5, 0], "scale": [3, 3, 1],
                                   "behaviours": [{"type": "PanelProbe"}],
                                   "children": [{"name": "text_tip"}]}]})")
        .Sprite("PanelSprite", 4, 4);
    return builder;
}

constexpr const char* kActiveExists = "An active panel instance already exists. Reusing existing instance.";

using testing::Warning;
using testing::Error;

// What one request handed to its callback, and how often.
struct Arrival {
    int calls = 0;
    Handle<SceneNode> node;
    PanelObjectPool::PanelCallback Callback() {
        return [this](SceneNode* got) {
            ++calls;
            node = got;
        };
    }
};

// A world whose read-only data folder holds the panel archive at ResPath::BundleURL, with a
// top UI layer laid out away from the origin.
class PanelWorldTest : public testing::DataFolderTest {
protected:
    SceneNode* layer = nullptr;

    void SetUp() override {
        DataFolderTest::SetUp();
        WriteArchive(std::string(ResPath::BundleURL), PanelArchive());
        layer = SceneNode::Create("LayerTop");
        layer->SetLocalPosition({100, 200, 0});
        layer->SetLocalScale({0.5f, 0.5f, 1});
    }

    PanelObjectPool& pool() { return *App::panelPool(); }
    PanelManager& panels() { return *App::PanelMgr(); }
    TipsManager& tips() { return *App::tipsMgr(); }

    // Loads the panel through the pool and waits for it.
    SceneNode* Request(const std::string& panelName, SceneNode* parent) {
        Arrival arrival;
        pool().InstantiatePanel(ResPath::BundleURL, panelName, parent, arrival.Callback());
        EXPECT_TRUE(RunFramesUntil([&] { return arrival.calls > 0; })) << panelName;
        return arrival.node.get();
    }

    size_t Queued(std::string_view key) {
        auto found = pool().panelPools.find(key);
        return found == pool().panelPools.end() ? 0 : found->second.Count();
    }
    std::vector<SceneNode*> QueuedNodes(std::string_view key) {
        std::vector<SceneNode*> nodes;
        auto found = pool().panelPools.find(key);
        if (found == pool().panelPools.end()) return nodes;
        for (size_t i = 0; i < found->second.Count(); ++i) nodes.push_back(found->second.At(i).get());
        return nodes;
    }
};

}  // namespace quorin::testing
