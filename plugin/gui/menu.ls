// The demo plug-in's screens: the main menu and the in-game menu (a panel
// with one button that closes the menu) and the play screen's crosshair.
#if 0
import common
#endif
#include "../common.ls"

// ---- Elements --------------------------------------------------------------------

// A box with an optional label; its tag is what the style sheets select on.
class MenuElement final : public GuiElement {
 public:
  const char* tag;
  const char* label;
  vec4f area;  // left, top, right, bottom as fractions of the parent's size

  MenuElement(const char* elementTag, const char* text, vec4f fractions)
      : tag(elementTag), label(text), area(fractions) {}
  bool isHidden() override { return false; }
  bool isEnabled() override { return true; }
  void layout(float left, float top, float right, float bottom, float scale) override {
    const float w = right - left, h = bottom - top;
    rect = vec4f(left + area.x * w, top + area.y * h, left + area.z * w, top + area.w * h);
    for (BaseGuiElement* child : children) child->layout(rect.x, rect.y, rect.z, rect.w, scale);
  }
};

class TagSelector final : public GuiSelector {
 public:
  const char* tag;

  explicit TagSelector(const char* selectedTag) : tag(selectedTag) {}
  bool match(GuiElement* element) override { return strcmp(static_cast<MenuElement*>(element)->tag, tag) == 0; }
  int priority() override { return 0; }
};

// A click only raises the flag: the host closes the menu after the update.
class CloseMenuListener final : public GuiClickListener {
 public:
  void notify(GuiElement* element, int key) override { should_close_game_menu = true; }
};

// ---- Screens ---------------------------------------------------------------------

// A screen left open when its build is unloaded puts the address of the host
// pointer it was kept in into cur_game_screen, so the next build opens a fresh
// one in its place.
static BaseGuiScreen* open_marker(BaseGuiScreen** slot) { return reinterpret_cast<BaseGuiScreen*>(slot); }

class MenuScreen final : public BaseGuiScreen {
 public:
  BaseGuiScreen** slot;  // the host pointer that holds this screen
  MenuElement panel;
  MenuElement button;
  CloseMenuListener closer;

  MenuScreen(BaseGuiScreen** hostSlot, const char* buttonLabel)
      : slot(hostSlot),
        panel("panel", nullptr, vec4f(0.3f, 0.3f, 0.7f, 0.7f)),
        button("button", buttonLabel, vec4f(0.25f, 0.55f, 0.75f, 0.8f)) {
    root = &panel;
    style = &common_style;
    panel.children.push(&button);
    button.parent = &panel;
    button.clickListeners = &closer;
  }
  // Runs while this build is still loaded: the host calls it before the library goes.
  void unload() override {
    if (cur_game_screen == this) cur_game_screen = open_marker(slot);
    *slot = nullptr;
    delete this;
  }
};

// The play screen has no elements; it keeps the input queue drained.
class CrosshairScreen final : public BaseGuiScreen {
 public:
  void unload() override {
    spells_gui_screen = nullptr;
    delete this;
  }
};

static BaseGuiScreen* create_main_menu_screen() { return new MenuScreen(&main_menu_screen, "Play"); }
static BaseGuiScreen* create_game_menu_screen() { return new MenuScreen(&game_menu_screen, "Resume"); }
static BaseGuiScreen* create_game_options_screen() { return new MenuScreen(&game_options_screen, "Back"); }
static BaseGuiScreen* create_spells_gui_screen() { return new CrosshairScreen(); }

static BaseGuiScreen* screen_in(BaseGuiScreen*& slot, BaseGuiScreen* (*create)()) {
  if (!slot && create) slot = create();
  return slot;
}

static void open_menu(BaseGuiScreen*& slot, BaseGuiScreen* (*create)()) {
  cur_game_screen = screen_in(slot, create);
  should_close_game_menu = false;
  shouldHideMouse = false;  // the menus are used with the pointer
}

// The open menu screen, or null; one left open by the previous build is made anew.
static MenuScreen* current_menu() {
  if (cur_game_screen == open_marker(&main_menu_screen))
    open_menu(main_menu_screen, main_menu_screen_Class::createScreen);
  else if (cur_game_screen == open_marker(&game_menu_screen))
    open_menu(game_menu_screen, game_menu_screen_Class::createScreen);
  else if (cur_game_screen == open_marker(&game_options_screen))
    open_menu(game_options_screen, game_options_screen_Class::createScreen);
  return static_cast<MenuScreen*>(cur_game_screen);
}

// ---- Styles --------------------------------------------------------------------

static void add_behaviors_sheet(const char* tag, const char* behaviors) {
  common_style.addSheet(new TagSelector(tag), new GuiProperty<const char*>(GUI_PROP_BEHAVIORS, behaviors));
}

// Every bind: the host emptied the styles when the previous build went.
static void link_gui() {
  spells_gui_screen_Class::createScreen = create_spells_gui_screen;
  main_menu_screen_Class::createScreen = create_main_menu_screen;
  game_menu_screen_Class::createScreen = create_game_menu_screen;
  game_options_screen_Class::createScreen = create_game_options_screen;
  add_behaviors_sheet("panel", "solid_box\0");
  add_behaviors_sheet("button", "solid_box\0button\0");
}

// ---- Menu hooks ------------------------------------------------------------------

static void init_new_gui() {
  register_std_behaviors();
  if (!round_box_state.shader) init_rounded_box_render();
}

static void open_main_menu() { open_menu(main_menu_screen, main_menu_screen_Class::createScreen); }
static void open_game_menu() { open_menu(game_menu_screen, game_menu_screen_Class::createScreen); }

// The host has read the flag by now, so it is cleared for the next menu.
static void close_game_menu() {
  cur_game_screen = nullptr;
  should_close_game_menu = false;
}

static void update_game_menu(float dt) {
  MenuScreen* menu = current_menu();
  if (!menu) return;  // closed already in this step
  menu->restyle();
  menu->processInput();
  if (keyDown(VK_RETURN)) should_close_game_menu = true;
}

static bool is_hovered(const BaseGuiElement* element) {
  auto* hover = static_cast<GuiProperty<bool>*>(get_slot_prop(element, GUI_PROP_HOVER));
  return hover && hover->value;
}

static void draw_menu_element(MenuElement& element, float scale) {
  const float r = 12.0f * scale;
  unsigned color = MENU_PANEL_COLOR;
  if (element.label) color = get_pressed(&element) ? 0xff406080 : is_hovered(&element) ? 0xff5a8ab8 : 0xff3a6a98;
  render_rounded_box(gui_batch, element.rect, vec4f(r, r, r, r), color, 1.0f, 0.0f, 4.0f * scale, 8.0f * scale, color,
                     element.label ? -1.0f : 0.0f);
  if (element.label) {
    const int x = round_to_int((element.rect.x + element.rect.z) * 0.5f);
    const int y = d3d_ht - round_to_int((element.rect.y + element.rect.w) * 0.5f);
    batch_text(gui_batch, element.label, -1, x, y, 0, 0, 0xffffffff);
  }
}

static void draw_game_menu(float t) {
  MenuScreen* menu = current_menu();
  if (!menu) return;
  const float scale = float(d3d_ht) * 0.001f;
  gui_batch.clear();
  draw_menu_element(menu->panel, scale);
  draw_menu_element(menu->button, scale);
  gui_batch.render();
  gui_batch.clear();
}

// ---- Play screen -----------------------------------------------------------------

static void init_spells_ui() { screen_in(spells_gui_screen, spells_gui_screen_Class::createScreen); }

static void close_spells_ui() {
  if (spells_gui_screen) spells_gui_screen->unload();
}

static void spells_ui_after_resize() {}  // nothing to lay out: the crosshair follows the back buffer

static void update_spells_ui(float dt) {
  if (BaseGuiScreen* screen = screen_in(spells_gui_screen, spells_gui_screen_Class::createScreen))
    screen->processInput();
}

// With Ctrl held the pointer is the player's, not the camera's.
static bool update_spells_ui_mouse(float t) { return getKeyState(VK_CONTROL); }

static void draw_spells_ui(float t) {
  const int x = d3d_wd / 2, y = d3d_ht / 2, arm = max(4, d3d_ht / 80);
  gui_batch.clear();
  batch_rect(gui_batch, x - arm, y - 1, x + arm + 1, y + 1, 0xc0ffffff);
  batch_rect(gui_batch, x - 1, y - arm, x + 1, y + arm + 1, 0xc0ffffff);
  gui_batch.render();
  gui_batch.clear();
}
