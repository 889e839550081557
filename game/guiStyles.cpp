#include "game/guiStyles.h"
#include <cstring>
#include "foundation/debug.h"
#include "game/guiBehaviors.h"

GuiStyle common_style;
GuiStyle spells_style;

GuiStyle::Sheet::~Sheet() {
  delete selector;
  delete chain;
}

void GuiStyle::addSheet(GuiSelector* selector, BaseGuiProperty* chain) {
  ASSERT(selector);
  int priority = selector->priority();
  Sheet& s = *sheets.append(1, nullptr);
  s.selector = selector;
  s.chain = chain;
  s.priority = priority;
}

void GuiStyle::clear() {
  for (Sheet& s : sheets) s.~Sheet();
  sheets.clear();
}

// One array of matching sheet indices for every restyle. Each call uses the
// part above where its caller's part ends and gives it back before it visits
// the children, so a selector or attach that restyles again cannot disturb
// the walk around it, and after the first use nothing is allocated.
static DynArray<int>& restyle_scratch() {
  static DynArray<int> scratch;
  return scratch;
}

static void apply_behaviors(GuiElement* element, const char* names) {
  if (!names) return;
  for (const char* name = names; *name; name += strlen(name) + 1) element->addHandler(get_behavior(name));
}

void GuiStyle::restyle(GuiElement* element, bool force) {
  if (!element) return;
  if (force || element->dirty) {
    DynArray<int>& scratch = restyle_scratch();
    const int base = scratch.count;
    for (int i = 0; i < sheets.count; i++)
      if (sheets[i].selector->match(element)) scratch.push(i);

    // Priority ascending, then sheet index: stable, so equal priorities keep their order.
    for (int k = base + 1; k < scratch.count; k++) {
      int idx = scratch[k];
      int j = k;
      for (; j > base && sheets[scratch[j - 1]].priority > sheets[idx].priority; j--) scratch[j] = scratch[j - 1];
      scratch[j] = idx;
    }

    clear_borrowed_props(element);
    element->dirty = false;
    // Later writes win: the highest priority, the sheet added last among
    // equals, the later property of one chain.
    for (int k = base; k < scratch.count; k++)
      for (BaseGuiProperty* p = sheets[scratch[k]].chain; p; p = p->next) {
        if (p->id == GUI_PROP_BEHAVIORS)
          apply_behaviors(element, static_cast<GuiProperty<const char*>*>(p)->value);
        else
          set_borrowed_prop(element, p);
      }
    scratch.remove(base, scratch.count - base);
    force = true;
  }
  for (int i = 0; i < element->children.count; i++) restyle(static_cast<GuiElement*>(element->children[i]), force);
}
