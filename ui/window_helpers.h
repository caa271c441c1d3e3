#pragma once
// Helpers on trees of interface elements: a text shortened in its middle to fit an element,
// drop-target registration for a whole tree, and edit boxes without a context menu.
#include "platform/kit/window.h"

// The text as it fits into the element's text area (client rectangle less padding, in the
// element's font): unchanged when narrower than the area, empty when even "..." does not fit,
// else the longest head and tail of at most half the room left beside "..." each, joined by
// "...".
SOUI::SStringW EllipsizeWindowText(const SOUI::SStringW& text, SOUI::SWindow* window);
// The same for a room of `room` pixels in the element's font (a combo box's text area, which
// leaves out its image and drop button).
SOUI::SStringW EllipsizeWindowText(const SOUI::SStringW& text, SOUI::SWindow* window, int room);

// Registers the drop target with the root's host for every element of the tree: each child's
// subtree in child order, each element after its own children, the root last.
void RegisterDropTargetTree(SOUI::SWindow* root, SOUI::IDropTarget* target);

// Every element of the tree whose class is "edit" cancels its context-menu event, so no
// context menu opens in the program's edit boxes.
void DisableEditContextMenu(SOUI::SWindow* root);

namespace SOUI {
class EventArgs;
}
// Handler for a combo box's selection-change event: a selection inside the item range is
// accepted (true); any other (no selection included) selects item 0 and refuses the event.
bool ValidateComboSelection(SOUI::EventArgs* e);
