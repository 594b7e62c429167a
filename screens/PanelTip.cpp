#include "screens/PanelTip.h"

#include <memory>
#include <string_view>
#include <typeinfo>

#include "core/App.h"
#include "panels/PanelManager.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/SceneNode.h"
#include "platform/runtime/TypeName.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(PanelTip, .Method("OnBtnClick", &PanelTip::OnBtnClick));

namespace {

// How long a tip stays under its parent.
constexpr float kShownSeconds = 1.5f;

// The general form of the value when it holds one of the number types, else nothing.
template <class... Numbers>
std::optional<std::string> NumberOf(const std::any& value) {
    std::optional<std::string> text;
    // Stops at the first type that matches.
    (void)((value.type() == typeid(Numbers) && (text = NumberText::General(std::any_cast<Numbers>(value)), true)) ||
           ...);
    return text;
}

// An empty value, or a null text pointer: nothing to show, and nothing wrong.
bool IsAbsent(const std::any& value) {
    if (!value.has_value()) return true;
    if (const auto* chars = std::any_cast<const char*>(&value)) return *chars == nullptr;
    if (const auto* chars = std::any_cast<char*>(&value)) return *chars == nullptr;
    return false;
}

}  // namespace

void PanelTip::OnCreated() {
    SceneNode* label = Node()->Find("text_tip");
    textStr = label ? label->GetComponent<TextLabel>() : nullptr;
}

std::optional<std::string> PanelTip::TipText(const std::any& value) {
    if (!value.has_value()) return std::nullopt;
    if (const auto* text = std::any_cast<std::string>(&value)) return *text;
    if (const auto* view = std::any_cast<std::string_view>(&value)) return std::string(*view);
    if (const auto* chars = std::any_cast<const char*>(&value)) {
        return *chars ? std::optional<std::string>(*chars) : std::nullopt;
    }
    if (const auto* chars = std::any_cast<char*>(&value)) {
        return *chars ? std::optional<std::string>(*chars) : std::nullopt;
    }
    if (const auto* one = std::any_cast<char>(&value)) return std::string(1, *one);
    if (const auto* flag = std::any_cast<bool>(&value)) return std::string(*flag ? "True" : "False");
    // long double has no general form of its own; its double value shows.
    if (const auto* wide = std::any_cast<long double>(&value)) return NumberText::General(static_cast<double>(*wide));
    return NumberOf<int, unsigned, long, unsigned long, long long, unsigned long long, short, unsigned short,
                    signed char, unsigned char, float, double>(value);
}

void PanelTip::InitializePanel(const PanelParameters& parameters) {
    if (textStr) {
        auto tip = parameters.find("tips");
        if (tip != parameters.end() && !IsAbsent(tip->second)) {
            if (std::optional<std::string> text = TipText(tip->second)) {
                textStr->text = std::move(*text);
            } else {
                Log::Warning("Tip value has no text form: " + ReadableTypeName(tip->second.type()));
            }
        }
    }
    StartTask(RecyclePanelAfterDelay(kShownSeconds));
}

FrameTask PanelTip::RecyclePanelAfterDelay(float delay) {
    co_await WaitSeconds(delay);
    App::PanelMgr()->HidePanel(Node());
}

}  // namespace quorin
