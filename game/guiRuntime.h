#pragma once
#include "game/guiBehaviors.h"
#include "game/guiElement.h"
#include "game/guiEvents.h"
#include "game/guiProperties.h"
#include "game/guiStyles.h"

// A screen: a root element, its style and the pointer tracking (hover and
// capture) that turns the input queue into GUI events. The plug-in derives its
// screens from this class; the order of the virtual operations must not change.
class BaseGuiScreen {
 public:
  GuiElement* root = nullptr;
  GuiElement* captured = nullptr;  // gets the input while a mouse button is held
  GuiElement* hover = nullptr;     // under the pointer
  GuiStyle* style = nullptr;

  BaseGuiScreen() = default;
  BaseGuiScreen(const BaseGuiScreen&) = delete;
  BaseGuiScreen& operator=(const BaseGuiScreen&) = delete;
  virtual ~BaseGuiScreen() = default;
  // The plug-in's: called when its library is unbound.
  virtual void unload() = 0;
  // Exported. A button press captures target; the event's type follows its
  // input kind, and only target's own handlers see it.
  virtual void processInputEvent(NewGuiInputEvent& event, GuiElement* target);
  // Exported. Drains the input queue, sending leave and enter as the hovered
  // element changes and each event to the captured or the hit element.
  virtual void processInput();
  // Exported. Restyles what is dirty and lays the root out over the back buffer.
  virtual void restyle();
};
