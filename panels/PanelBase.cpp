/*
 * Gives panels that need no parameters an empty default to inherit.
 */
#include "panels/PanelBase.h"

namespace quorin {

void PanelBase::InitializePanel(const PanelParameters&) {}

}  // namespace quorin
