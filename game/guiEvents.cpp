/*
 * Routes events through the element tree and finds the element under a point. send_event picks the
 * walk, dispatch_to_handlers asks one element's handlers, and a non-zero answer ends the walk
 * early. hit_test uses the same routing with an event whose result field carries the answer out.
 */
#include "game/guiEvents.h"

NewGuiHittestHandler gui_hittest_box_handler;

int dispatch_to_handlers(BaseGuiElement* element, NewGuiEvent& event, int mode) {
  if (!(element->handlerMask & event.type)) return GUI_CONTINUE;
  // By index: a handler may add handlers to the element.
  for (int i = 0; i < element->handlers.count; i++) {
    NewGuiEventHandler* h = element->handlers[i];
    if (!(h->mask & event.type)) continue;
    if (int r = h->handle(event, element, mode)) return r;
  }
  return GUI_CONTINUE;
}

int send_event(NewGuiEvent& event, BaseGuiElement* element, int mode, BaseGuiElement* stop) {
  if (!element) return 0;
  switch (mode) {
    case GUI_MODE_CAPTURE:
      // Recurses to the parent first, so ancestors answer before the element. For root > panel >
      // button with stop at panel, the order is panel, button.
      if (element != stop && element->parent)
        if (int r = send_event(event, element->parent, GUI_MODE_CAPTURE, stop)) return r;
      return dispatch_to_handlers(element, event, GUI_MODE_CAPTURE);
    case GUI_MODE_BUBBLE:
      for (;;) {
        if (int r = dispatch_to_handlers(element, event, GUI_MODE_BUBBLE)) return r;
        if (element == stop || !element->parent) return 0;
        element = element->parent;
      }
    case GUI_MODE_TARGET: return dispatch_to_handlers(element, event, GUI_MODE_TARGET);
    case GUI_MODE_BROADCAST: {
      int r = dispatch_to_handlers(element, event, GUI_MODE_BROADCAST);
      // Becomes 0 so that the caller's loop still visits the siblings.
      if (r == GUI_SKIP_SUBTREE) return 0;
      if (r) return r;
      for (int i = 0; i < element->children.count; i++)
        if (int c = send_event(event, element->children[i], GUI_MODE_BROADCAST, stop)) return c;
      return 0;
    }
    default: return 0;
  }
}

BaseGuiElement* hit_test(BaseGuiElement* root, float x, float y) {
  NewGuiHittestEvent event(x, y);
  if (!root) return nullptr;
  // An answer of 0, as from a root without the hit-test handler, moves the search to the
  // children's subtrees.
  if (dispatch_to_handlers(root, event, GUI_MODE_BROADCAST) == 0)
    for (int i = 0; i < root->children.count; i++)
      if (send_event(event, root->children[i], GUI_MODE_BROADCAST, nullptr)) break;
  return event.result;
}

int NewGuiHittestHandler::handle(NewGuiEvent& event, BaseGuiElement* element, int mode) {
  if (!element || event.type != GUI_EV_HITTEST || element->isHidden()) return GUI_CONTINUE;
  // Children first, whatever handlers they carry: a hit in a child wins over
  // the parent's own rectangle, and the first child in order wins.
  for (int i = 0; i < element->children.count; i++)
    if (handle(event, element->children[i], mode) == GUI_HANDLED) return GUI_HANDLED;
  NewGuiHittestEvent& hit = static_cast<NewGuiHittestEvent&>(event);
  if (contains(element, hit.x, hit.y)) {
    hit.result = element;
    return GUI_HANDLED;
  }
  // The subtree was already searched above, so the broadcast must not enter it again.
  return GUI_SKIP_SUBTREE;
}

bool NewGuiHittestHandler::contains(BaseGuiElement* element, float x, float y) {
  const vec4f& r = element->rect;
  // For the rectangle 10, 20, 110, 50, x = 10 misses and x = 110 hits, so boxes that share an edge
  // never both claim it. Zero width or height contains nothing.
  return r.x < x && x <= r.z && r.y < y && y <= r.w;
}
