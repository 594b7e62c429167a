/*
 * Drives the asset bundle manager through its public calls and checks three outcomes: what the
 * callback receives, what loadedAssetBundles holds, and which lines are logged. Archives are built
 * in memory, then written to the test's data folder or served by a local HTTP server. An uncached
 * load finishes only as frames run, so the tests start it, pump frames until the callback has run,
 * and then look at the results. The data folder, the isLocalFile switch and settings.json decide
 * where a load goes and which key decrypts, so each test sets them before the call that depends on
 * them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/AssetBundleManager.h"
#include "core/App.h"
#include "platform/assets/AssetArchive.h"
#include "platform/assets/TextResource.h"
#include "platform/crypto/CipherStream.h"
#include "platform/runtime/Log.h"
#include "platform/scene/NodeTemplate.h"
#include "platform/storage/DataFolders.h"
#include "support/ArchiveBuilder.h"
#include "support/DataFolderTest.h"
#include "support/LogPrinting.h"
#include "support/TemporaryFolder.h"
#include "support/TestHttpServer.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::ArchiveBuilder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::TemporaryFolder;
using testing::TestHttpServer;

constexpr char kPanelTemplate[] = R"({"nodes": [{"name": "PanelLoad"}]})";

// Packs a text asset and a template, so one archive serves typed loads of both kinds. Each call
// packs again and may give different bytes, so a test that compares bytes must keep one result and
// reuse it.
Bytes SmallArchive(const std::string& levelText = "{}") {
    return ArchiveBuilder().Text("LevelConfig", levelText).Template("PanelLoad", kPanelTemplate).Build();
}

// Copies by length, so zero bytes inside an archive survive the trip into a response body or a
// file.
std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A response the server holds back, which keeps the transfer open until the client gives up.
TestHttpServer::Response HeldResponse() {
    TestHttpServer::Response response;
    response.held = true;
    return response;
}

TestHttpServer::Response Ok(std::string body) {
    TestHttpServer::Response response;
    response.body = std::move(body);
    return response;
}

// What one load handed to its callback, and how often.
struct Arrival {
    // Counted apart from the archive because a failed load also calls back, with nullptr: an empty
    // handle alone could mean either a failure or no answer yet.
    int calls = 0;
    Handle<AssetArchive> archive;
    // The lambda keeps a pointer to this Arrival, so the object must stay where it is until the
    // callback has run or the request was stopped.
    AssetBundleManager::ArchiveCallback Callback() {
        return [this](AssetArchive* got) {
            ++calls;
            archive = got;
        };
    }
};

class AssetBundleManagerTest : public testing::DataFolderTest {
protected:
    // Looked up through App on every use, so no test carries a manager handle across a Restart().
    Handle<AssetBundleManager> Manager() { return App::ABMgr(); }

    // Loads and waits for the callback; the archive or nullptr.
    AssetArchive* LoadAndWait(std::string_view path) {
        Arrival arrival;
        Manager()->LoadAssetBundle(path, arrival.Callback());
        // Waits on the call count, not on the archive, so a failed load ends the wait as well.
        EXPECT_TRUE(RunFramesUntil([&] { return arrival.calls > 0; })) << path;
        EXPECT_EQ(arrival.calls, 1);
        // The archive outlives the local handle even when the cache does not hold it; the HTTP
        // test reads assets from such an archive.
        return arrival.archive.get();
    }
};

// Pure path arithmetic, so none of these files need exist. The key is whatever follows the last
// separator of either kind: files of one name in different folders share a key, and a path ending
// in a slash has an empty one.
TEST_F(AssetBundleManagerTest, PathsJoinTheDataFolderAndKeyByFileName) {
    DataFolders::SetReadOnly("/data/");
    struct Case {
        std::string path, formatted, key;
    } cases[] = {
        {"AssetBundles/ui_assets", "/data/AssetBundles/ui_assets", "ui_assets"},
        {"Elsewhere/deeper/ui_assets", "/data/Elsewhere/deeper/ui_assets", "ui_assets"},
        {"AssetBundles\\ui_assets", "/data/AssetBundles/ui_assets", "ui_assets"},
        {"/opt/game/ui_assets", "/opt/game/ui_assets", "ui_assets"},
        {"ui_assets", "/data/ui_assets", "ui_assets"},
        {"AssetBundles/", "/data/AssetBundles/", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Manager()->FormatAssetBundlePath(c.path), c.formatted) << c.path;
        EXPECT_EQ(Manager()->CacheKeyOf(c.path), c.key) << c.path;
    }
    // The slash between folder and path is added when the folder lacks it; with "/data/" above it
    // was not doubled.
    DataFolders::SetReadOnly("/data");
    EXPECT_EQ(Manager()->FormatAssetBundlePath("a/b"), "/data/a/b");
}

TEST_F(AssetBundleManagerTest, FirstLoadRequestsAndCachesLaterOnesShareTheArchiveAtOnce) {
    WriteFile("AssetBundles/ui_assets", SmallArchive());
    Arrival first;
    Manager()->LoadAssetBundle("AssetBundles/ui_assets", first.Callback());
    EXPECT_EQ(first.calls, 0) << "a request completes on a later frame";
    ASSERT_TRUE(RunFramesUntil([&] { return first.calls > 0; }));
    ASSERT_TRUE(first.archive);
    EXPECT_THAT(Manager()->loadedAssetBundles, ElementsAre(::testing::Key("ui_assets")));

    // Cached: answered before the call returns, whatever folder names the same file name.
    LogCapture log;
    // No file exists under "Other": that path is answered purely because its key, "ui_assets", is
    // already in the cache.
    for (std::string path : {"AssetBundles/ui_assets", "Other/ui_assets", "AssetBundles\\ui_assets"}) {
        Arrival again;
        Manager()->LoadAssetBundle(path, again.Callback());
        EXPECT_EQ(again.calls, 1) << path;
        EXPECT_EQ(again.archive, first.archive) << path;
    }
    // A load without a callback is allowed on a cached archive and logs nothing.
    Manager()->LoadAssetBundle("AssetBundles/ui_assets", nullptr);
    EXPECT_THAT(log.Entries(), IsEmpty());
    // Five loads were made by now, and one archive was opened.
    EXPECT_EQ(AssetArchive::OpenCount(), 1u);
}

TEST_F(AssetBundleManagerTest, PathBeginningWithSlashIsUsedAlone) {
    TemporaryFolder elsewhere;
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before the load starts.
    std::ofstream(elsewhere.Path() / "mine", std::ios::binary) << AsText(SmallArchive());
    AssetArchive* archive = LoadAndWait((elsewhere.Path() / "mine").string());
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(Manager()->loadedAssetBundles.contains("mine"));
}

TEST_F(AssetBundleManagerTest, FailedRequestsReportOnceCacheNothingAndAreTriedAgain) {
    WriteFile("AssetBundles/not_a_zip", ArchiveBuilder::BytesOf("plain text, not an archive"));
    struct Case {
        std::string path;
    } cases[] = {{"AssetBundles/missing"}, {"AssetBundles/not_a_zip"}};
    // One path has no file, the other a file that is no archive. Both must end in the same form of
    // message, nullptr and an empty cache.
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(LoadAndWait(c.path), nullptr) << c.path;
        const std::string url = (data.Path() / c.path).string();
        std::vector<std::string> errors = log.Lines(LogLevel::Error);
        ASSERT_FALSE(errors.empty());
        // Other layers may log before the manager does, so just the last line is checked. The
        // reason's wording is left open; the length check below only demands that there is one.
        EXPECT_THAT(errors.back(), ::testing::StartsWith("Failed to load AssetBundle from URL: " + url + " - "));
        EXPECT_GT(errors.back().size(), ("Failed to load AssetBundle from URL: " + url + " - ").size())
            << "the reason follows";
        EXPECT_TRUE(Manager()->loadedAssetBundles.empty());
    }
    // The file arrives: the next request finds it.
    WriteFile("AssetBundles/missing", SmallArchive());
    // Succeeds because the earlier failure left nothing behind under this key.
    EXPECT_NE(LoadAndWait("AssetBundles/missing"), nullptr);
    EXPECT_TRUE(Manager()->loadedAssetBundles.contains("missing"));
}

TEST_F(AssetBundleManagerTest, OverlappingRequestsAreNotMergedAndTheFirstToCompleteFillsTheCache) {
    WriteFile("AssetBundles/ui_assets", SmallArchive());
    Arrival first, second;
    Manager()->LoadAssetBundle("AssetBundles/ui_assets", first.Callback());
    // Issued before any frame has run, so the cache is still empty and this call starts a request
    // of its own.
    Manager()->LoadAssetBundle("AssetBundles/ui_assets", second.Callback());
    ASSERT_TRUE(RunFramesUntil([&] { return first.calls > 0 && second.calls > 0; }));
    ASSERT_TRUE(first.archive && second.archive);
    EXPECT_NE(first.archive, second.archive) << "each request keeps its own archive";
    Handle<AssetArchive> cached = Manager()->loadedAssetBundles.at("ui_assets");
    // Which request completes first is not fixed, so either archive may be the cached one; the
    // other stays open too, hence two open archives for one entry.
    EXPECT_TRUE(cached == first.archive || cached == second.archive);
    EXPECT_EQ(Manager()->loadedAssetBundles.size(), 1u);
    EXPECT_EQ(AssetArchive::OpenCount(), 2u);
}

TEST_F(AssetBundleManagerTest, HttpLocationsAreFetchedAsBytesAndNotCached) {
    TestHttpServer server;
    server.Route("/bundles/ui_assets", Ok(AsText(SmallArchive())));
    server.Route("/bundles/garbage", Ok("no zip here"));
    // With a web address as the data folder, local mode joins the name to it and fetches the
    // result over HTTP.
    DataFolders::SetReadOnly(server.Url("/bundles"));

    // The round number is also the expected request total: 1 after the first load, 2 after the
    // second, because an uncached archive has to be fetched again.
    for (int round = 1; round <= 2; ++round) {
        AssetArchive* archive = LoadAndWait("ui_assets");
        ASSERT_NE(archive, nullptr);
        EXPECT_NE(archive->Load<TextResource>("LevelConfig"), nullptr);
        EXPECT_TRUE(Manager()->loadedAssetBundles.empty());
        EXPECT_EQ(server.RequestsFor("/bundles/ui_assets"), round);
    }

    // Bytes that are no archive give nothing, and the manager adds no line of its own.
    LogCapture log;
    EXPECT_EQ(LoadAndWait("garbage"), nullptr);
    // Error lines from the archive reader are tolerated here; just the manager's own message is
    // ruled out, since the transfer itself succeeded.
    for (const std::string& line : log.Lines(LogLevel::Error))
        EXPECT_THAT(line, ::testing::Not(HasSubstr("Failed to load AssetBundle from URL")));

    log.Clear();
    EXPECT_EQ(LoadAndWait("absent"), nullptr);
    EXPECT_THAT(log.Lines(LogLevel::Error),
                ElementsAre("Failed to load AssetBundle from URL: " + server.Url("/bundles/absent") + " - HTTP 404"));
}

TEST_F(AssetBundleManagerTest, UrlModeTakesOnlyAbsoluteUris) {
    TestHttpServer server;
    server.Route("/remote/ui_assets", Ok(AsText(SmallArchive())));
    // From here a path is taken as a complete address and is no longer joined to the data folder.
    Manager()->isLocalFile = false;

    for (std::string path : {"plain words", "relative/path/ui_assets", "/rooted/but/no/scheme"}) {
        LogCapture log;
        Arrival arrival;
        Manager()->LoadAssetBundle(path, arrival.Callback());
        // No frame has run yet, so a count of 1 shows that the refusal calls back inside
        // LoadAssetBundle.
        EXPECT_EQ(arrival.calls, 1) << path << ": refused before any request";
        EXPECT_FALSE(arrival.archive);
        EXPECT_THAT(log.Lines(LogLevel::Error), ElementsAre("Invalid URL: " + path));
    }

    // Requested by its normalised form; cached by its last segment.
    std::string spelled = server.Url("/remote/../remote/ui_assets");
    // Replaces the four letters "http", so the address has an upper-case scheme as well as a ".."
    // step. The server must still see plain "/remote/ui_assets".
    spelled.replace(0, 4, "HTTP");
    ASSERT_NE(LoadAndWait(spelled), nullptr);
    EXPECT_EQ(server.RequestsFor("/remote/ui_assets"), 1);
    EXPECT_TRUE(Manager()->loadedAssetBundles.contains("ui_assets"));
}

TEST_F(AssetBundleManagerTest, StoppedRequestNeverCallsBackAndAbandonsItsTransfer) {
    TestHttpServer server;
    server.Route("/slow/ui_assets", HeldResponse());
    Manager()->isLocalFile = false;
    Arrival arrival;
    Manager()->LoadAssetBundle(server.Url("/slow/ui_assets"), arrival.Callback());
    // The stop has to hit a transfer already under way, so the test first waits until the server
    // has received the request.
    ASSERT_TRUE(RunFramesUntil([&] { return server.RequestsFor("/slow/ui_assets") == 1; }));
    Manager()->StopAllTasks();
    ASSERT_TRUE(RunFramesUntil([&] { return server.HangUps() == 1; }));
    // Gives a late callback ten frames in which to show itself.
    RunFrames(10);
    EXPECT_EQ(arrival.calls, 0);
    EXPECT_TRUE(Manager()->loadedAssetBundles.empty());
}

TEST_F(AssetBundleManagerTest, LoadAssetReadsTheAssetOfTheSameNameOnALaterFrame) {
    // Both files hold the same two assets. Loading "Other" as a template therefore finds the
    // archive and an asset of that name, and fails on the type alone.
    WriteFile("PanelLoad", ArchiveBuilder().Template("PanelLoad", kPanelTemplate).Text("Other", "x").Build());
    WriteFile("Other", ArchiveBuilder().Template("PanelLoad", kPanelTemplate).Text("Other", "x").Build());

    int calls = 0;
    Handle<NodeTemplate> loaded;
    Manager()->LoadAsset<NodeTemplate>("PanelLoad", [&](NodeTemplate* got) {
        ++calls;
        loaded = got;
    });
    ASSERT_TRUE(RunFramesUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Name(), "PanelLoad");
    EXPECT_TRUE(Manager()->loadedAssetBundles.contains("PanelLoad"));

    // From a cached archive the asset still comes later.
    calls = 0;
    Manager()->LoadAsset<NodeTemplate>("PanelLoad", [&](NodeTemplate*) { ++calls; });
    EXPECT_EQ(calls, 0);
    RunFrames(2);
    EXPECT_EQ(calls, 1);

    struct Case {
        std::string name;
        std::string error;
    } failures[] = {
        {"Other", "Failed to load asset from AssetBundle: Other"},  // a text, not a template
        {"Missing", "Failed to load AssetBundle: Missing"},         // no archive at all
    };
    for (const Case& c : failures) {
        LogCapture log;
        int got = 0;
        Manager()->LoadAsset<NodeTemplate>(c.name, [&](NodeTemplate* asset) {
            ++got;
            EXPECT_EQ(asset, nullptr);
        });
        ASSERT_TRUE(RunFramesUntil([&] { return got > 0; })) << c.name;
        // Two more frames after the first answer, so that a second callback would be counted.
        RunFrames(2);
        EXPECT_EQ(got, 1) << c.name;
        EXPECT_EQ(log.Lines(LogLevel::Error).back(), c.error);
    }
}

TEST_F(AssetBundleManagerTest, UnloadGoesByCacheKey) {
    WriteFile("AssetBundles/ui_assets", SmallArchive());
    AssetArchive* archive = LoadAndWait("AssetBundles/ui_assets");
    ASSERT_NE(archive, nullptr);
    Handle<TextResource> levels = archive->Load<TextResource>("LevelConfig");

    LogCapture log;
    // Unloading takes the cache key, not the path used to load: the full path matches no entry, so
    // it warns and leaves the archive cached.
    Manager()->UnloadAssetBundle("AssetBundles/ui_assets", true);
    EXPECT_THAT(log.Lines(LogLevel::Warning), ElementsAre("AssetBundle AssetBundles/ui_assets is not loaded."));
    EXPECT_TRUE(Manager()->loadedAssetBundles.contains("ui_assets"));

    Manager()->UnloadAssetBundle("ui_assets", false);
    EXPECT_TRUE(Manager()->loadedAssetBundles.empty());
    EXPECT_TRUE(levels) << "assets taken out stay without unloadAllLoadedObjects";
    // The archive itself is closed even though the text taken from it lives on.
    EXPECT_EQ(AssetArchive::OpenCount(), 0u);

    // The next load requests again, and unloading everything takes its assets too.
    Arrival again;
    Manager()->LoadAssetBundle("AssetBundles/ui_assets", again.Callback());
    EXPECT_EQ(again.calls, 0);
    ASSERT_TRUE(RunFramesUntil([&] { return again.calls > 0; }));
    Handle<TextResource> levelsAgain = again.archive->Load<TextResource>("LevelConfig");
    Manager()->UnloadAllAssetBundles(true);
    // The handle reads as empty once its asset is destroyed, which is how the effect of passing
    // true shows.
    EXPECT_FALSE(levelsAgain);
    EXPECT_TRUE(Manager()->loadedAssetBundles.empty());

    log.Clear();
    Manager()->UnloadAllAssetBundles(true);
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(AssetBundleManagerTest, ArchiveUnloadedBehindTheCacheIsLoadedAfresh) {
    WriteFile("AssetBundles/ui_assets", SmallArchive());
    AssetArchive* archive = LoadAndWait("AssetBundles/ui_assets");
    ASSERT_NE(archive, nullptr);
    // Unloading the archive directly bypasses the manager, so its map keeps an entry whose handle
    // is dead. A lookup by key alone would wrongly count as a hit.
    archive->Unload(true);
    Arrival again;
    Manager()->LoadAssetBundle("AssetBundles/ui_assets", again.Callback());
    EXPECT_EQ(again.calls, 0) << "a dead entry is no cached archive";
    ASSERT_TRUE(RunFramesUntil([&] { return again.calls > 0; }));
    EXPECT_TRUE(again.archive);
}

TEST_F(AssetBundleManagerTest, ArchiveListIsReadFromTheDataFolder) {
    LogCapture log;
    EXPECT_FALSE(Manager()->LoadAssetBundleConfig());
    EXPECT_THAT(log.Lines(LogLevel::Error), ElementsAre("Config file not found."));

    data.Write(
        "assetBundleConfig.json",
        R"({"bundles": [{"ConfigName": "ui", "AssetName": "PanelLoad", "AssetPath": "AssetBundles/ui_assets"}]})");
    std::optional<AssetBundleConfig> config = Manager()->LoadAssetBundleConfig();
    // Both the config and its bundle list can be absent, so both are checked before the list is
    // dereferenced.
    ASSERT_TRUE(config && config->bundles);
    EXPECT_THAT(*config->bundles, ElementsAre(AssetBundleInfo{"ui", "PanelLoad", "AssetBundles/ui_assets"}));

    log.Clear();
    // A number where text is expected rejects the whole list, and the single error line names the
    // file.
    data.Write("assetBundleConfig.json", R"({"bundles": [{"ConfigName": 7}]})");
    EXPECT_FALSE(Manager()->LoadAssetBundleConfig());
    ASSERT_EQ(log.Lines(LogLevel::Error).size(), 1u);
    EXPECT_THAT(log.Lines(LogLevel::Error)[0], HasSubstr((data.Path() / "assetBundleConfig.json").string()));
}

class AssetBundleDecryptionTest : public AssetBundleManagerTest {
protected:
    // 32 characters, the length of an AES-256 key. Passing it as a string_view leaves out the
    // terminating zero, which would make it 33 bytes.
    static constexpr char kKey[] = "0123456789abcdef0123456789ABCDEF";

    static Bytes Encrypted(const Bytes& plain, std::string_view key) {
        Bytes out;
        const Bytes zeroVector(16, 0);
        CipherStream stream = CipherStream::AesCbcEncrypt(
            ByteView(reinterpret_cast<const uint8_t*>(key.data()), key.size()), zeroVector, out);
        // Finish writes the padded last block, so the output is complete only after it: 100 plain
        // bytes become 112, seven blocks of 16.
        EXPECT_TRUE(stream.Write(plain) && stream.Finish());
        return out;
    }
    // Replaces the whole settings file. The key goes into the JSON unescaped, so it must contain
    // no quotes or backslashes.
    void UseKey(std::string_view key) { data.Write("settings.json", "{\"archiveKey\": \"" + std::string(key) + "\"}"); }
};

TEST_F(AssetBundleDecryptionTest, DecryptsWithTheKeyOfTheSettings) {
    UseKey(kKey);
    const Bytes plain = SmallArchive();
    const Bytes decrypted = Manager()->DecryptAssetBundle(Encrypted(plain, kKey));
    EXPECT_EQ(decrypted, plain);
    std::string error;
    AssetArchive* archive = AssetArchive::FromBytes(decrypted, "decrypted", error);
    ASSERT_NE(archive, nullptr) << error;
    EXPECT_NE(archive->Load<TextResource>("LevelConfig"), nullptr);
}

TEST_F(AssetBundleDecryptionTest, FailuresReachTheCallerWithoutTheKey) {
    const Bytes plain = SmallArchive();
    struct Case {
        std::string settingKey;
        Bytes data;
    } cases[] = {
        {"fedcba9876543210fedcba9876543210", Encrypted(plain, kKey)},  // another key: bad padding
        {"short key", Encrypted(plain, kKey)},                         // not 16, 24 or 32 bytes
        {kKey, Bytes(plain.begin(), plain.begin() + 17)},              // not whole blocks
    };
    for (const Case& c : cases) {
        // Settings are read once per world, so each key needs a fresh one, and it is written
        // before the first decryption there.
        Restart();
        UseKey(c.settingKey);
        try {
            Bytes decrypted = Manager()->DecryptAssetBundle(c.data);
            // A wrong key passes the padding check about once in 256 tries; never as the plain bytes.
            EXPECT_NE(decrypted, plain) << c.settingKey;
        } catch (const CryptographyError& failure) {
            // The message may end up in a log, so it must not quote the configured key.
            EXPECT_THAT(failure.what(), ::testing::Not(HasSubstr(c.settingKey))) << c.settingKey;
        }
    }
    // Under the wrong key these fixed bytes fail the padding check (an archive would not do:
    // its entries carry the time they were packed, so its ciphertext differs from run to run).
    Restart();
    UseKey("fedcba9876543210fedcba9876543210");
    const Bytes fixedPlain(100, uint8_t{7});
    // The ciphertext is whole blocks and the key has a valid length, so neither of those checks
    // can cause the throw; the padding does.
    EXPECT_THROW(Manager()->DecryptAssetBundle(Encrypted(fixedPlain, kKey)), CryptographyError);
}

}  // namespace
}  // namespace quorin
