#include "screens/BtnClose.h"

#include "panels/PanelManager.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {

// OnBtnClick is not offered to data: the behaviour adds it to its button itself, and a binding
// besides would hide the panel twice per click.
QUORIN_REGISTER_BEHAVIOUR(BtnClose);

void BtnClose::OnCreated() {
    btnClose = Node()->GetComponent<Button>();
    if (btnClose) btnClose->onClick.AddListener(this, &BtnClose::OnBtnClick);
}

void BtnClose::OnBtnClick() {
    SceneNode* panel = Node()->Parent();
    if (!panel) return;
    PanelManager::Instance()->HidePanel(panel);
}

}  // namespace quorin
