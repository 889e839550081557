#pragma once
#include "foundation/dynArray.h"
#include "game/guiElement.h"

// Style sheets: each pairs a selector with a chain of properties. Restyling
// fills an element's borrowed slots from the matching sheets in priority order
// and attaches the behaviours the sheets name.

// A plug-in class; the order of the virtual operations must not change.
class GuiSelector {
 public:
  virtual ~GuiSelector() = default;
  virtual bool match(GuiElement* element) = 0;
  virtual int priority() = 0;
};

class GuiStyle {
 public:
  struct Sheet {
    GuiSelector* selector;
    BaseGuiProperty* chain;
    int priority;  // read once, when the sheet is added

    // Exported: deletes the selector, then the chain.
    ~Sheet();
  };

  DynArray<Sheet> sheets;  // in the order added; the index is the tie-break

  GuiStyle() = default;
  GuiStyle(const GuiStyle&) = delete;
  GuiStyle& operator=(const GuiStyle&) = delete;
  ~GuiStyle() { clear(); }

  // Exported. The style owns the selector and the chain from now on.
  void addSheet(GuiSelector* selector, BaseGuiProperty* chain);
  // Exported. Restyles the element when force is set or it is dirty, and then
  // its whole subtree; otherwise only walks down to the dirty elements.
  void restyle(GuiElement* element, bool force);
  // Destroys every sheet.
  void clear();
};

// Exported; emptied (spells first) when the plug-in is unbound.
extern GuiStyle common_style;
extern GuiStyle spells_style;
