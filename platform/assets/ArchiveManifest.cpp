/*
 * Turns the JSON table of contents of an asset archive, or the sidecar of a single asset, into
 * entries that say which file an asset lives in and how its images are cut. Parse walks the list
 * and hands each item to ReadEntry, which settles name, kind and file before the fields that
 * depend on the kind. Reading stops at the first fault: the inner helpers write a short reason
 * into error and the outer ones put the place in front of it. Unknown fields are faults too, so a
 * misspelt field is reported instead of ignored. Whether the files exist and the rectangles fit
 * their images is asked separately, once those are at hand.
 */
#include "platform/assets/ArchiveManifest.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <span>

#include "platform/assets/Image.h"
#include "platform/storage/JsonText.h"

namespace quorin {

namespace {

using nlohmann::json;

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The text is UTF-8 (the JSON reader checks it); the controls beyond ASCII, U+0080 to U+009F
// (NEL among them, a line break to some log readers), are written 0xC2 0x80 to 0xC2 0x9F.
bool HasControlCharacter(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return true;
        // 0xC2 also starts ordinary characters such as U+00A9 (0xC2 0xA9), so the byte after it
        // decides.
        if (c == 0xc2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) return true;
        }
    }
    return false;
}

// Asset and sprite names are looked up as written; a folder separator or a control character
// in one is always a mistake.
bool IsGoodName(std::string_view name) {
    if (name.empty() || HasControlCharacter(name)) return false;
    for (char c : name)
        if (c == '/' || c == '\\') return false;
    return true;
}

// Leaves out untouched on failure. The limit of 1e9 in either direction is checked on the double,
// before narrowing to float.
bool ReadNumber(const json& value, float& out) {
    if (!value.is_number()) return false;
    double number = value.get<double>();
    if (!std::isfinite(number) || std::abs(number) > 1e9) return false;
    out = static_cast<float>(number);
    return true;
}

bool ReadRect(const json& value, PixelRect& rect, std::string& error) {
    float numbers[4];
    bool ok = value.is_array() && value.size() == 4;
    // Stops at the first bad element, so the numbers are used further down only when all four have
    // been filled.
    for (size_t i = 0; ok && i < 4; ++i) ok = ReadNumber(value[i], numbers[i]);
    if (!ok) {
        error = "\"rect\" must be [x, y, width, height]";
        return false;
    }
    rect = {numbers[0], numbers[1], numbers[2], numbers[3]};
    // Only the near edges and the size can be judged here; the far edges need the image and are
    // checked in RectInImage.
    if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0) {
        error = "\"rect\" needs x and y of 0 or more and a width and height above 0";
        return false;
    }
    return true;
}

// Reads the cutting fields of one sprite; the fields it does not read are left to the caller.
bool ReadCut(const json& object, SpriteCut& cut, std::string& error) {
    if (auto found = object.find("rect"); found != object.end()) {
        // Read into a local, so a refused rectangle leaves the cut without one rather than with
        // bad numbers.
        PixelRect rect;
        if (!ReadRect(*found, rect, error)) return false;
        cut.rect = rect;
    }
    if (auto found = object.find("pixelsPerUnit"); found != object.end()) {
        // The sign is tested after narrowing to float, so a value such as 1e-60, above 0 as a
        // double, rounds to 0 and is refused.
        if (!ReadNumber(*found, cut.pixelsPerUnit) || cut.pixelsPerUnit <= 0) {
            error = "\"pixelsPerUnit\" must be a number above 0";
            return false;
        }
    }
    if (auto found = object.find("pivot"); found != object.end()) {
        // The pivot has no limit of 0 to 1, so a point outside the sprite is accepted.
        if (!found->is_array() || found->size() != 2 || !ReadNumber((*found)[0], cut.pivotX) ||
            !ReadNumber((*found)[1], cut.pivotY)) {
            error = "\"pivot\" must be [x, y]";
            return false;
        }
    }
    return true;
}

bool OnlyKnownFields(const json& object, std::initializer_list<std::string_view> known, std::string& error) {
    for (const auto& [key, value] : object.items()) {
        bool isKnown = false;
        for (std::string_view each : known) isKnown = isKnown || key == each;
        if (!isKnown) {
            error = "unknown field " + Quoted(key);
            return false;
        }
    }
    return true;
}

// Expects entry.sprite to hold the sheet's own values already, since each sprite starts as a copy
// of it. With a sheet at 50 pixels per unit, a sprite without the field gets 50 and one that says
// 100 keeps 100.
bool ReadSheetSprites(const json& object, ArchiveEntry& entry, std::string& error) {
    auto list = object.find("sprites");
    if (list == object.end() || !list->is_array() || list->empty()) {
        error = "a sprite sheet needs a non-empty \"sprites\" list";
        return false;
    }
    std::set<std::string, std::less<>> names;
    for (size_t i = 0; i < list->size(); ++i) {
        const json& item = (*list)[i];
        // Faults go by position, counted from 0, until the sprite's name has been read and can be
        // used instead.
        std::string where = "sprite " + std::to_string(i);
        if (!item.is_object()) {
            error = where + " is not an object";
            return false;
        }
        // The sheet's own pixels per unit and pivot are the defaults of its sprites.
        SpriteCut cut = entry.sprite;
        // A rectangle is not inherited: a sprite without its own stands for the whole image.
        cut.rect.reset();
        auto name = item.find("name");
        if (name == item.end() || !name->is_string() || !IsGoodName(name->get_ref<const std::string&>())) {
            error = where + " needs a \"name\" without \"/\", \"\\\" or control characters";
            return false;
        }
        cut.name = name->get<std::string>();
        where = "sprite " + Quoted(cut.name);
        // insert reports false in second when the name is already in the set. Names need to be
        // unique within this sheet only.
        if (!names.insert(cut.name).second) {
            error = where + " is listed twice";
            return false;
        }
        if (!OnlyKnownFields(item, {"name", "rect", "pixelsPerUnit", "pivot"}, error) || !ReadCut(item, cut, error)) {
            error = where + ": " + error;
            return false;
        }
        entry.sprites.push_back(std::move(cut));
    }
    return true;
}

// The fields that depend on the kind, read from an entry or a sidecar object.
bool ReadKindFields(const json& object, ArchiveEntry& entry, std::string& error) {
    // The sprite takes the entry's name first, so that RectInImage can name it in a message. For a
    // sheet, ReadCut has to run before ReadSheetSprites, which copies the pixels per unit and
    // pivot it reads. Other kinds have no fields of their own.
    switch (entry.kind) {
        case AssetKind::Sprite: entry.sprite.name = entry.name; return ReadCut(object, entry.sprite, error);
        case AssetKind::SpriteSheet:
            return ReadCut(object, entry.sprite, error) && ReadSheetSprites(object, entry, error);
        default: return true;
    }
}

// The arrays are static because the returned span only points at them. A sheet has no "rect" of
// its own, as each of its sprites brings one; kinds without cutting fields get an empty span.
std::span<const std::string_view> KindFields(AssetKind kind) {
    static constexpr std::string_view kSprite[] = {"rect", "pixelsPerUnit", "pivot"};
    static constexpr std::string_view kSheet[] = {"pixelsPerUnit", "pivot", "sprites"};
    switch (kind) {
        case AssetKind::Sprite: return kSprite;
        case AssetKind::SpriteSheet: return kSheet;
        default: return {};
    }
}

// withEntryFields is true for a manifest entry and false for a sidecar, where "name", "kind" and
// "file" are refused as unknown. The allowed fields follow the kind, so a sound with a "rect"
// fails with: unknown field "rect" for a sound.
bool OnlyFieldsOf(const json& object, AssetKind kind, bool withEntryFields, std::string& error) {
    for (const auto& [key, value] : object.items()) {
        bool isKnown = withEntryFields && (key == "name" || key == "kind" || key == "file");
        for (std::string_view each : KindFields(kind)) isKnown = isKnown || key == each;
        if (!isKnown) {
            error = "unknown field " + Quoted(key) + " for a " + std::string(AssetKindName(kind));
            return false;
        }
    }
    return true;
}

// The name is read first because Parse uses entry.name to say which asset is at fault. The kind
// must be known before the last step, which chooses the allowed fields by it.
bool ReadEntry(const json& item, ArchiveEntry& entry, std::string& error) {
    auto name = item.find("name");
    if (name == item.end() || !name->is_string() || !IsGoodName(name->get_ref<const std::string&>())) {
        error = "needs a \"name\" without \"/\", \"\\\" or control characters";
        return false;
    }
    entry.name = name->get<std::string>();
    auto kind = item.find("kind");
    if (kind == item.end() || !kind->is_string()) {
        error = "needs a \"kind\"";
        return false;
    }
    if (!AssetKindFromName(kind->get_ref<const std::string&>(), entry.kind)) {
        error = "unknown kind " + Quoted(kind->get_ref<const std::string&>()) +
                " (known: template, sprite, spritesheet, sound, text)";
        return false;
    }
    auto file = item.find("file");
    if (file == item.end() || !file->is_string()) {
        error = "needs a \"file\"";
        return false;
    }
    entry.file = file->get<std::string>();
    if (!ArchiveManifest::IsSafeFileName(entry.file)) {
        error = "file " + Quoted(entry.file) +
                " must be a relative path without \".\" or \"..\" pieces, backslashes or empty pieces";
        return false;
    }
    return OnlyFieldsOf(item, entry.kind, true, error) && ReadKindFields(item, entry, error);
}

}  // namespace

std::optional<ArchiveManifest> ArchiveManifest::Parse(std::string_view text, std::string& error) {
    json root;
    if (std::string reason; !JsonText::TryParse(text, root, reason)) {
        error = "manifest.json is not valid JSON: " + reason;
        return std::nullopt;
    }
    // contains is asked before root["assets"], because on a non-const object the brackets would
    // insert a missing key as null. An empty list passes and gives a manifest without entries.
    if (!root.is_object() || !root.contains("assets") || !root["assets"].is_array()) {
        error = "manifest.json needs an \"assets\" list";
        return std::nullopt;
    }
    if (!OnlyKnownFields(root, {"assets"}, error)) {
        error = "manifest.json: " + error;
        return std::nullopt;
    }
    ArchiveManifest manifest;
    std::set<std::string, std::less<>> names;
    const json& assets = root["assets"];
    manifest.entries.reserve(assets.size());
    for (size_t i = 0; i < assets.size(); ++i) {
        const json& item = assets[i];
        ArchiveEntry entry;
        bool ok = item.is_object() && ReadEntry(item, entry, error);
        // ReadEntry is skipped for an item that is no object, so the reason is filled in here.
        if (!item.is_object()) error = "is not an object";
        if (!ok) {
            // The name is still empty when ReadEntry refused it, and the position is given
            // instead: a third item without a name is reported as "entry 2".
            std::string who = entry.name.empty() ? "entry " + std::to_string(i) : "asset " + Quoted(entry.name);
            error = "manifest.json, " + who + ": " + error;
            return std::nullopt;
        }
        if (!names.insert(entry.name).second) {
            error = "manifest.json: asset " + Quoted(entry.name) + " is listed twice";
            return std::nullopt;
        }
        manifest.entries.push_back(std::move(entry));
    }
    return manifest;
}

// The caller sets entry.kind beforehand, and for a sprite or sheet entry.name too, since the kind
// decides which fields are allowed and read. On failure the entry may be partly filled, for
// instance with the sprites read before the bad one.
bool ArchiveManifest::ParseSidecar(std::string_view text, ArchiveEntry& entry, std::string& error) {
    json root;
    if (std::string reason; !JsonText::TryParse(text, root, reason)) {
        error = "not valid JSON: " + reason;
        return false;
    }
    if (!root.is_object()) {
        error = "not a JSON object";
        return false;
    }
    return OnlyFieldsOf(root, entry.kind, false, error) && ReadKindFields(root, entry, error);
}

bool ArchiveManifest::IsSafeFileName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    // The bound is <= so that a trailing slash is caught: for "a/" the second round starts at 2,
    // equal to the size, and finds an empty piece. After the last piece start is size + 1, which
    // ends the loop.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view piece = name.substr(start, end - start);
        if (piece.empty() || piece == "." || piece == ".." || HasControlCharacter(piece)) return false;
        if (piece.find('\\') != std::string_view::npos) return false;
        // "C:" would name a drive where backslashes and drives mean something.
        if (start == 0 && piece.size() >= 2 && piece[1] == ':') return false;
        start = end + 1;
    }
    return true;
}

// Stops at the first missing file. Entries that share a file ask about it once each.
bool ArchiveManifest::CheckFilesPresent(const std::function<bool(const std::string&)>& present,
                                        std::string& error) const {
    for (const ArchiveEntry& entry : entries) {
        if (!present(entry.file)) {
            error = "asset " + Quoted(entry.name) + " names the file " + Quoted(entry.file) + ", which is missing";
            return false;
        }
    }
    return true;
}

bool ArchiveManifest::RectInImage(const SpriteCut& cut, const Image& image, PixelRect& rect, std::string& error) {
    if (!cut.rect) {
        rect = {0, 0, static_cast<float>(image.width), static_cast<float>(image.height)};
        return true;
    }
    // rect is filled in even when the result is false, so callers must go by the return value.
    // Touching the far edge is allowed: x 32 with width 32 fits an image 64 wide.
    rect = *cut.rect;
    if (rect.x + rect.width > image.width || rect.y + rect.height > image.height) {
        // to_string writes six decimals. Trimming the zeros turns 12.500000 into 12.5, and
        // 100.000000 into "100." and then 100; the dot keeps the zeros of the whole part from
        // being cut.
        auto number = [](float value) {
            std::string text = std::to_string(value);
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.') text.pop_back();
            return text;
        };
        error = "sprite " + Quoted(cut.name) + " rect [" + number(rect.x) + ", " + number(rect.y) + ", " +
                number(rect.width) + ", " + number(rect.height) + "] reaches outside its " +
                std::to_string(image.width) + "x" + std::to_string(image.height) + " image";
        return false;
    }
    return true;
}

// Compares names exactly, case included, one entry after another. The pointer refers into entries
// and is valid only until that vector changes; nullptr means no such name.
const ArchiveEntry* ArchiveManifest::Find(std::string_view name) const {
    for (const ArchiveEntry& entry : entries)
        if (entry.name == name) return &entry;
    return nullptr;
}

}  // namespace quorin
