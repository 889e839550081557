#pragma once
#include "foundation/dynArray.h"
#include "foundation/utils.h"
#include "game/guiProperties.h"

// The host's view of a GUI element. The plug-in derives its element classes
// from GuiElement and builds the trees; this header is shared with it, so the
// layouts and the order of the virtual operations below must not change.

class BaseGuiElement;
class GuiElement;
class NewGuiEvent;

// A plug-in callback in one of an element's listener lists, linked through next.
template <class... Args>
class GuiListener {
 public:
  GuiListener* next = nullptr;

  virtual ~GuiListener() = default;
  virtual void notify(Args... args) = 0;
};
using GuiPressListener = GuiListener<>;                  // press, release
using GuiCheckedListener = GuiListener<bool>;            // toggle, change: the checked value
using GuiClickListener = GuiListener<GuiElement*, int>;  // the element and the button's key code

template <class... Args, class... Values>
void fire_listeners(GuiListener<Args...>* head, Values... values) {
  for (GuiListener<Args...>* l = head; l; l = l->next) l->notify(values...);
}

// A handler reacts to the event types in its mask. Handlers are shared static
// objects: whatever state they keep lives in the element's properties.
class NewGuiEventHandler {
 public:
  int mask;

  explicit constexpr NewGuiEventHandler(int eventMask) : mask(eventMask) {}
  // GUI_CONTINUE, GUI_HANDLED or GUI_SKIP_SUBTREE.
  virtual int handle(NewGuiEvent& event, BaseGuiElement* element, int mode) = 0;
  // Once, when the handler is added to an element.
  virtual void attach(GuiElement* element) = 0;
  // Back to the idle state (called by the plug-in).
  virtual void reset(GuiElement* element) = 0;

 protected:
  ~NewGuiEventHandler() = default;
};

class BaseGuiElement {
 public:
  BaseGuiElement* parent = nullptr;
  DynArray<BaseGuiElement*> children;                // display order
  DynArray<NewGuiEventHandler*> handlers;            // order of adding, each at most once
  int handlerMask = 0;                               // OR of the handlers' masks
  BaseGuiProperty* props[GUI_PROP_SLOT_COUNT] = {};  // bit 0 set: owned
  BaseGuiProperty* ownedProps = nullptr;             // chain of the owned properties, newest first
  bool dirty = true;                                 // must be restyled; a new element is
  vec4f rect = vec4f(0.0f, 0.0f, 0.0f, 0.0f);        // left, top, right, bottom in back-buffer pixels
  GuiPressListener* pressListeners = nullptr;
  GuiPressListener* releaseListeners = nullptr;
  GuiCheckedListener* toggleListeners = nullptr;
  GuiCheckedListener* changeListeners = nullptr;
  GuiClickListener* clickListeners = nullptr;

  BaseGuiElement() = default;
  BaseGuiElement(const BaseGuiElement&) = delete;
  BaseGuiElement& operator=(const BaseGuiElement&) = delete;
  // The owned chain goes with the element; nothing else is deleted.
  virtual ~BaseGuiElement() { delete ownedProps; }
  virtual bool isHidden() = 0;
  virtual bool isEnabled() = 0;
  virtual void layout(float left, float top, float right, float bottom, float scale) = 0;
};

class GuiElement : public BaseGuiElement {
 public:
  // A null handler or one already present changes nothing; else it is
  // appended, attached and its mask joins the element's.
  void addHandler(NewGuiEventHandler* handler);
  // Adds the behaviour registered under name; false when there is none.
  bool addBehavior(const char* name);
};
