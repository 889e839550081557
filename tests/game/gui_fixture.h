// Small GUI trees for the runtime's tests: named elements with settable
// hidden/enabled flags, recording handlers and listeners writing into one log.
#pragma once
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "game/guiRuntime.h"

// One log shared by the handlers and listeners below, so a test can compare the order of calls
// across objects. It outlives a test; GuiTree::SetUp empties it.
inline std::vector<std::string> gui_log;

class TestElement : public GuiElement {
 public:
  std::string name;
  bool hidden = false;
  bool enabled = true;
  std::vector<std::vector<float>> layouts;

  TestElement(std::string n, vec4f r) : name(std::move(n)) { rect = r; }
  bool isHidden() override { return hidden; }
  bool isEnabled() override { return enabled; }
  void layout(float left, float top, float right, float bottom, float scale) override {
    layouts.push_back({left, top, right, bottom, scale});
  }
};

// The cast is unchecked, so the element must be a TestElement or null.
inline std::string name_of(const BaseGuiElement* e) {
  return e ? static_cast<const TestElement*>(e)->name : std::string("null");
}

inline std::string gui_type_name(int type) {
  switch (type) {
    case GUI_EV_HITTEST: return "hittest";
    case GUI_EV_KEY: return "key";
    case GUI_EV_ENTER: return "enter";
    case GUI_EV_LEAVE: return "leave";
    case GUI_EV_UP: return "up";
    case GUI_EV_DOWN: return "down";
    case GUI_EV_MOVE: return "move";
    case GUI_EV_WHEEL: return "wheel";
    case GUI_EV_RESET: return "reset";
    default: return std::to_string(type);
  }
}

// Logs "<name>@<element>:<type>/<mode>" and answers a fixed result.
class RecHandler : public NewGuiEventHandler {
 public:
  std::string name;
  int result;
  int attaches = 0;

  RecHandler(std::string n, int eventMask, int r = GUI_CONTINUE)
      : NewGuiEventHandler(eventMask), name(std::move(n)), result(r) {}
  int handle(NewGuiEvent& event, BaseGuiElement* element, int mode) override {
    gui_log.push_back(name + "@" + name_of(element) + ":" + gui_type_name(event.type) + "/" + std::to_string(mode));
    return result;
  }
  // Counted rather than logged, so attaching does not disturb a test's expected event log.
  void attach(GuiElement*) override { attaches++; }
  void reset(GuiElement*) override {}
};

class LogPress : public GuiPressListener {
 public:
  std::string text;
  explicit LogPress(std::string t) : text(std::move(t)) {}
  void notify() override { gui_log.push_back(text); }
};

class LogChecked : public GuiCheckedListener {
 public:
  std::string text;
  explicit LogChecked(std::string t) : text(std::move(t)) {}
  void notify(bool checked) override { gui_log.push_back(text + "=" + (checked ? "1" : "0")); }
};

class LogClick : public GuiClickListener {
 public:
  void notify(GuiElement* element, int key) override {
    gui_log.push_back(name_of(element) + ":click key=" + std::to_string(key));
  }
};

// Owns the elements and listeners of one test.
class GuiElements {
 public:
  // Elements are held by pointer so that those returned by make stay valid when the vector grows.
  // They are freed with the fixture, and nothing may delete them earlier.
  std::vector<std::unique_ptr<TestElement>> elements;
  std::vector<std::unique_ptr<LogPress>> pressListeners;
  std::vector<std::unique_ptr<LogChecked>> checkedListeners;
  std::vector<std::unique_ptr<LogClick>> clickListeners;

  // Links parent and child in both directions; children keep the order of the make calls. Without
  // a parent the element is the root of a new tree.
  TestElement* make(const std::string& name, TestElement* parent = nullptr,
                    vec4f rect = vec4f(0.0f, 0.0f, 0.0f, 0.0f)) {
    elements.push_back(std::make_unique<TestElement>(name, rect));
    TestElement* e = elements.back().get();
    if (parent) {
      e->parent = parent;
      parent->children.push(e);
    }
    return e;
  }

  // Every listener list of e writes "<name>:<list>" into the log.
  void listen(TestElement* e) {
    pressListeners.push_back(std::make_unique<LogPress>(e->name + ":press"));
    // Each list becomes a single listener, replacing the pointer that was there. The element gets
    // a bare pointer while the vectors here keep ownership.
    e->pressListeners = pressListeners.back().get();
    pressListeners.push_back(std::make_unique<LogPress>(e->name + ":release"));
    e->releaseListeners = pressListeners.back().get();
    checkedListeners.push_back(std::make_unique<LogChecked>(e->name + ":toggle"));
    e->toggleListeners = checkedListeners.back().get();
    checkedListeners.push_back(std::make_unique<LogChecked>(e->name + ":change"));
    e->changeListeners = checkedListeners.back().get();
    clickListeners.push_back(std::make_unique<LogClick>());
    e->clickListeners = clickListeners.back().get();
  }
};

// Base fixture for trees. The registry gui_behaviors is global, so it is emptied before and after
// a test and names registered by one test do not reach the next. A derived fixture that overrides
// SetUp or TearDown must call these. Members of a derived fixture, such as a style, are destroyed
// before the elements held here.
class GuiTree : public testing::Test, public GuiElements {
 protected:
  void SetUp() override {
    gui_log.clear();
    gui_behaviors.clear();
  }
  void TearDown() override { gui_behaviors.clear(); }
};

using Log = std::vector<std::string>;
