/*
 * Turns a failure line into a full-screen message. Show builds a new root, settles its place in
 * the drawing order, and fills the label with what ScreenText makes of the line. ScreenText only
 * works on strings, trimming the line to its reason and wrapping that word by word, so it can be
 * used without a scene.
 */
#include "desktop/UnplayableNotice.h"

#include "desktop/WindowNotice.h"

#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/TextLabel.h"

namespace quorin {

std::string UnplayableNotice::ScreenText(std::string_view line, size_t width) {
    constexpr std::string_view kHead = "cannot be played: ";
    constexpr std::string_view kTail = "; the lines above";
    // A marker that is missing cuts nothing. The tail is looked for only in what is left after the
    // head.
    if (size_t at = line.find(kHead); at != std::string_view::npos) line.remove_prefix(at + kHead.size());
    if (size_t at = line.find(kTail); at != std::string_view::npos) line = line.substr(0, at);
    std::string text = "Quorin Dance cannot be played:\n\n";
    size_t column = 0;
    while (!line.empty()) {
        const size_t space = line.find(' ');
        const std::string_view word = line.substr(0, space);
        // The 1 is the joining space. With a width of 26 and 20 columns used, a word of 5 still
        // fits, while one of 6 starts a new line. At column 0 the word is taken whatever its
        // length, so an overlong word stays whole.
        if (column > 0 && column + 1 + word.size() > width) {
            text += '\n';
            column = 0;
        } else if (column > 0) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        // The last word needs its own case: npos + 1 wraps to 0, so substr would give back the
        // same line and the loop would not end.
        line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    }
    return text + "\n\nPress Escape twice to quit.";
}

SceneNode* UnplayableNotice::Show(std::string_view line) {
    SceneNode* root = SceneNode::Create("UnplayableNotice");
    root->KeepAcrossSceneLoads();
    // Drawn after every other root but the window's own line, which asks before quitting and
    // so goes last.
    const Scene& kept = SceneManager::KeptScene();
    root->SetSiblingIndex(kept.RootCount() - 1);
    for (size_t i = 0; i < kept.RootCount(); ++i) {
        if (SceneNode* question = kept.Root(i); question->GetComponent<WindowNotice>()) {
            question->SetSiblingIndex(kept.RootCount() - 1);
            // Moving the root has shifted the indices being walked, so the search stops here.
            break;
        }
    }
    root->AddComponent<Canvas>();
    root->AddComponent<RectLayout>()->FillParent();
    // The dark screen takes every press, so nothing of the dead scene below answers.
    auto* dim = root->AddComponent<ImageView>();
    dim->colour = {0.071f, 0.047f, 0.192f, 0.94f};
    dim->SetBlocksPointer(true);

    SceneNode* text = SceneNode::Create("Text", root);
    text->AddComponent<RectLayout>()->FillParent({60, 120});
    auto* label = text->AddComponent<TextLabel>();
    label->fontSize = 38;
    label->alignment = TextLabel::Alignment::Center;
    label->colour = {1, 0.965f, 0.878f, 1};
    label->text = ScreenText(line);
    return root;
}

}  // namespace quorin
