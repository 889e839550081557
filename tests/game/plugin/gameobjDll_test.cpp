/*
 * Checks how the host binds, unloads and swaps a plug-in library, with small fixture libraries in
 * place of the real one. A test installs a fixture as gameobj.dll and calls start() to bind it;
 * for a swap it puts a second one beside it as gameobj_new.dll and calls reload_gameobj_dll(). The
 * results are read from the host's globals, such as the hook table, the saved class tables, the
 * object lists and the screens, and from captured output. Faults that end the program run in a
 * child process, which must exit with code 100.
 */
#include "game/gameobjDll.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/hooks.h"
#include "plugin_fixture.h"
#include "world/worldScript.h"
#include "world/world_hooks.h"

namespace {

using testing::HasSubstr;

// Gives each test a plug-in folder whose only source is a main.ls without imports. No library is
// installed yet: a test picks its own fixture before it calls start().
class GameobjDllTest : public PluginFolderTest<> {
 protected:
  void SetUp() override {
    PluginFolderTest<>::SetUp();
    write("main.ls", "// the plug-in\n");
  }
  // The source folder is given relative to the program folder, as the game would give it.
  void start() { init_gameobj_dll("../compiler/", "main.ls"); }
  // A test-only entry point of the fixture plug-ins.
  GameObj* newFixtureObject(int classIndex) {
    // Looked up afresh at each call, so the object comes from the library that is loaded now; a
    // pointer kept across a swap would lead into freed code. Needs start() first.
    auto make = (GameObj * (*)(int)) plat::dl_sym(gameobj_dll, "fixture_new_object");
    return make(classIndex);
  }
};

// Names of the destroyed selectors, oldest first. It is shared by the whole file, so a test clears
// it before use.
std::vector<std::string> style_log;

// A host-side selector whose end is recorded, to see the order styles are emptied in.
class LoggedSelector final : public GuiSelector {
 public:
  std::string name;
  explicit LoggedSelector(std::string n) : name(std::move(n)) {}
  // Being destroyed is the event under test. match never accepts an element, so the selector
  // changes no styling meanwhile.
  ~LoggedSelector() override { style_log.push_back(name); }
  bool match(GuiElement*) override { return false; }
  int priority() override { return 0; }
};

TEST_F(GameobjDllTest, BindTakesEveryHookTheClassTablesAndTheScreenFactories) {
  install("fixture_v1");
  start();
  ASSERT_NE(gameobj_dll, nullptr);
// GAMEOBJ_HOOKS applies the macro to each hook in its list, so a hook added there is checked
// without a change here, and #name tells which one failed.
#define EXPECT_HOOK(name, result, params) EXPECT_NE((void*)gameobj_hooks.name, nullptr) << #name;
  GAMEOBJ_HOOKS(EXPECT_HOOK)
#undef EXPECT_HOOK
#define EXPECT_FACTORY(name) EXPECT_NE(name##_Class::createScreen, nullptr) << #name;
  GAMEOBJ_SCREENS(EXPECT_FACTORY)
#undef EXPECT_FACTORY
  for (int k = 0; k < GAMEOBJ_CLASS_COUNT; k++) {
    // Each table must be set and differ from the earlier ones. A swap recognises an object's class
    // by the address of its table, so two equal entries would make the class ambiguous.
    EXPECT_NE(saved_gameobj_vtables[k], nullptr) << k;
    for (int j = 0; j < k; j++) EXPECT_NE(saved_gameobj_vtables[j], saved_gameobj_vtables[k]) << j << " " << k;
  }
  EXPECT_EQ(gameobj_hooks.get_land_height(2.0f, 3.0f), 5.0f);
  ASSERT_EQ(gameobj_sources.count, 1);
  EXPECT_EQ(std::string(gameobj_sources[0].path), compiler + "main.ls");
}

TEST_F(GameobjDllTest, UnloadTakesDownScreensStylesAndBehavioursBeforeTheLibraryGoes) {
  install("fixture_v1");
  start();
  // Registers the plug-in's own behaviours with the host; the unload has to remove them again.
  gameobj_hooks.init_new_gui();
  ASSERT_NE(get_behavior("fixture_v1"), nullptr);
// Opens every screen in the list, so the unload has one of each to take down.
#define OPEN_SCREEN(name) name = name##_Class::createScreen();
  GAMEOBJ_SCREENS(OPEN_SCREEN)
#undef OPEN_SCREEN
  style_log.clear();
  // A sheet in each style makes the emptying order visible through style_log.
  common_style.addSheet(new LoggedSelector("common"), nullptr);
  spells_style.addSheet(new LoggedSelector("spells"), nullptr);
  // Kept from before the unload, to ask the loader afterwards whether the file is really gone from
  // the process.
  const std::string path = bin + "gameobj.dll";

  testing::internal::CaptureStdout();
  unload_gameobj_dll();
  const std::string log = testing::internal::GetCapturedStdout();

  EXPECT_EQ(gameobj_dll, nullptr);
  EXPECT_FALSE(plat::dl_is_loaded(path.c_str()));
#define EXPECT_NO_HOOK(name, result, params) EXPECT_EQ((void*)gameobj_hooks.name, nullptr) << #name;
  GAMEOBJ_HOOKS(EXPECT_NO_HOOK)
#undef EXPECT_NO_HOOK
#define EXPECT_UNLOADED(name)                              \
  EXPECT_EQ(name##_Class::createScreen, nullptr) << #name; \
  EXPECT_EQ(name, nullptr) << #name;
  GAMEOBJ_SCREENS(EXPECT_UNLOADED)
#undef EXPECT_UNLOADED
  const size_t spells = log.find("unloads spells_gui_screen"), main = log.find("unloads main_menu_screen"),
               game = log.find("unloads game_menu_screen"), options = log.find("unloads game_options_screen");
  // find gives npos, the largest size_t, for a missing text. With options found and each position
  // strictly below the next, the other three must have been found too.
  EXPECT_NE(options, std::string::npos) << log;
  EXPECT_LT(spells, main);
  EXPECT_LT(main, game);
  EXPECT_LT(game, options);
  // The spells style is emptied before the common one, the reverse of the order in which this test
  // filled them.
  EXPECT_EQ(style_log, (std::vector<std::string>{"spells", "common"}));
  EXPECT_EQ(common_style.sheets.count + spells_style.sheets.count, 0);
  EXPECT_EQ(get_behavior("fixture_v1"), nullptr);
  // The host's own behaviours stay; just the plug-in's go.
  EXPECT_NE(get_behavior("button"), nullptr);
  EXPECT_THAT(log, testing::Not(HasSubstr("still loaded")));
}

TEST_F(GameobjDllTest, ALeftoverRebuiltLibraryAtStartIsLogged) {
  install("fixture_v1");
  // Lies there before start(), as if a build had ended while the game was not running.
  install("fixture_v2", "gameobj_new.dll");
  testing::internal::CaptureStdout();
  start();
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("gameobj_new.dll left from an earlier build"));
}

// Any object: a class the plug-in does not know.
class HostOnlyObject final : public GameObj {};

// The world VM of the game, with the plug-in's script API bound through the world hook.
class WorldScriptScope {
 public:
  // Create it after start(): making the VM calls the world hook, which goes on to the plug-in's
  // bind_gameobj.
  WorldScriptScope() {
    saved = world_hooks.bind_gameobj;
    // The lambda reads gameobj_hooks at each call instead of keeping the plug-in's function, so
    // after a swap a new binding reaches the new library.
    world_hooks.bind_gameobj = [](HSQUIRRELVM vm) { gameobj_hooks.bind_gameobj(vm); };
    // app_path points at the test's folder. The script start-up gets the real program folder for
    // the length of one call, then the whole buffer is put back, since the plug-in code still
    // needs it.
    char plugin_folder[sizeof(app_path)];
    memcpy(plugin_folder, app_path, sizeof(app_path));
    snprintf(app_path, sizeof(app_path), "%s", QUILL_PROGRAM_DIR);
    init_world_gen_script();
    memcpy(app_path, plugin_folder, sizeof(app_path));
  }
  // The VM goes before the hook is restored, so no VM made here is left with a foreign hook.
  ~WorldScriptScope() {
    close_world_script();
    world_hooks.bind_gameobj = saved;
  }
  // What the script function the plug-in registered answers.
  static std::string build() {
    // Looks gameobj_build up in the root table and calls it with that table as its this, which is
    // the one argument counted in sq_call. If the lookup or the call fails, the answer stays
    // "(none)".
    HSQUIRRELVM vm = get_world_script_vm();
    SQInteger top = sq_gettop(vm);
    std::string answer = "(none)";
    sq_pushroottable(vm);
    sq_pushstring(vm, "gameobj_build", -1);
    if (SQ_SUCCEEDED(sq_get(vm, -2))) {
      sq_pushroottable(vm);
      const SQChar* text = nullptr;
      if (SQ_SUCCEEDED(sq_call(vm, 1, SQTrue, SQFalse)) && SQ_SUCCEEDED(sq_getstring(vm, -1, &text))) answer = text;
    }
    // Drops whatever was pushed, on success or failure. The text belongs to the VM, so it was
    // copied into answer before this.
    sq_settop(vm, top);
    return answer;
  }

 private:
  // The hook as it was before this scope; the destructor puts it back.
  void (*saved)(HSQUIRRELVM) = nullptr;
};

// Reads the colour in property slot 5 of the open menu's root; 0 when the slot is empty. The two
// fixtures use different colours, which shows whose code made the screen. The menu must be open.
unsigned menu_color() {
  auto* color = static_cast<GuiProperty<unsigned>*>(get_slot_prop(main_menu_screen->root, 5));
  return color ? color->value : 0;
}

TEST_F(GameobjDllTest, SwapRunsTheNewCodeWhileEveryObjectKeepsItsAddressAndFlags) {
  install("fixture_v1");
  start();
  WorldScriptScope world;
  gameobj_hooks.init_gameobj();
  gameobj_hooks.open_main_menu();
  ASSERT_NE(local_player, nullptr);
  EXPECT_STREQ(local_player->getClassName(), "FixturePlayer v1");
  EXPECT_EQ(menu_color(), 0xff112233u);
  EXPECT_EQ(world.build(), "v1");

  // One object in three lists, twice in one of them; a destroyed one still
  // listed; a destroyed one in no list any more.
  GameObj* shared = newFixtureObject(7);
  GameObj_list.push(shared);
  // The object is no Spell or Sensor; the casts only put its pointer into more lists. The swap
  // thus meets the same object four times and must cope with one whose table it has already
  // replaced.
  Spell_list.push(reinterpret_cast<Spell*>(shared));
  Spell_list.push(reinterpret_cast<Spell*>(shared));
  Sensor_list.push(reinterpret_cast<Sensor*>(shared));
  GameObj* destroyedListed = newFixtureObject(56);
  GameObj_list.push(destroyedListed);
  destroyedListed->destroy();
  GameObj* destroyedUnlisted = newFixtureObject(2);
  destroyedUnlisted->destroy();
  Player* player = local_player;

  install("fixture_v2", "gameobj_new.dll");
  // The inode is noted before the swap: a rename keeps it, while a copy would make a new one.
  struct stat rebuilt;
  ASSERT_EQ(stat((bin + "gameobj_new.dll").c_str(), &rebuilt), 0);
  testing::internal::CaptureStdout();
  // No source has changed, so no build runs and a single call does the whole swap.
  const bool swapped = reload_gameobj_dll();
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(swapped) << log;
  EXPECT_THAT(log, HasSubstr("fixture v1 unloads main_menu_screen"));
  EXPECT_THAT(log, HasSubstr("gameobj reload ok"));
  EXPECT_THAT(log, testing::Not(HasSubstr("still loaded")));
  EXPECT_FALSE(exists(bin + "gameobj_new.dll"));
  struct stat current;
  ASSERT_EQ(stat((bin + "gameobj.dll").c_str(), &current), 0);
  EXPECT_EQ(current.st_ino, rebuilt.st_ino) << "renamed into place, never copied";

  EXPECT_EQ(local_player, player);
  // getClassName is virtual, so a "v2" answer means that the object's table pointer now leads into
  // the new library. The index in the name shows that each object kept its class.
  EXPECT_STREQ(player->getClassName(), "FixturePlayer v2");
  EXPECT_STREQ(shared->getClassName(), "Fixture7 v2");
  EXPECT_STREQ(destroyedListed->getClassName(), "Fixture56 v2");
  EXPECT_STREQ(destroyedUnlisted->getClassName(), "Fixture2 v2");
  // The swap replaces code, not state: the living stay alive and the destroyed stay destroyed.
  EXPECT_EQ(player->flags, OBJ_ALIVE);
  EXPECT_EQ(shared->flags, OBJ_ALIVE);
  EXPECT_EQ(destroyedListed->flags, OBJ_DESTROYED);
  EXPECT_EQ(destroyedUnlisted->flags, OBJ_DESTROYED);
  // The first word of an object is its table pointer; the saved tables must be those of the new
  // build, or the next swap could not recognise the object.
  EXPECT_EQ(saved_gameobj_vtables[7], *reinterpret_cast<void**>(shared));

  EXPECT_EQ(main_menu_screen, nullptr);
  gameobj_hooks.open_main_menu();
  ASSERT_NE(main_menu_screen, nullptr);
  EXPECT_EQ(menu_color(), 0xff445566u);
  // The script functions still belong to the old build until they are bound again.
  rebind_gameobj_classes();
  EXPECT_EQ(world.build(), "v2");

  // Deleted through the new build's code.
  delete destroyedUnlisted;
  // These two were pushed last, so they are the last two entries. They leave the list before they
  // are deleted, so that close_gameobj does not meet dead pointers.
  GameObj_list.remove(GameObj_list.count - 2, 2);  // shared, destroyedListed
  delete shared;
  delete destroyedListed;
  Spell_list.clear();
  Sensor_list.clear();
  // Clears the entries without deleting again; the objects are already gone.
  deleted_gameobjs.clear();
  gameobj_hooks.close_gameobj();
  close_gameobj_dll();
  EXPECT_FALSE(plat::dl_is_loaded((bin + "gameobj.dll").c_str()));
}

TEST_F(GameobjDllTest, AFailedSwapBindsTheSameLibraryAgainAndRenewsTheScriptBindings) {
  install("fixture_v1");
  start();
  WorldScriptScope world;
  // A rebuilt "library" that cannot be renamed over the working one.
  std::filesystem::create_directory(bin + "gameobj_new.dll");
  // A directory cannot be renamed over a plain file, and with something inside it cannot simply be
  // removed either, so the swap fails after the old library was let go.
  std::filesystem::create_directory(bin + "gameobj_new.dll/x");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(reload_gameobj_dll());
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("gameobj reload failed"));
  ASSERT_NE(gameobj_dll, nullptr);
  EXPECT_NE((void*)gameobj_hooks.init_gameobj, nullptr);
  // The closure bound before the library was freed would crash now.
  EXPECT_EQ(world.build(), "v1");
}

TEST_F(GameobjDllTest, NothingIsSwappedWithoutARebuiltLibrary) {
  install("fixture_v1");
  start();
  // An unchanged handle shows that the library was not even reloaded.
  void* library = gameobj_dll;
  EXPECT_FALSE(reload_gameobj_dll());
  EXPECT_EQ(gameobj_dll, library);
}

// ---- Fatal faults ----------------------------------------------------------------

struct FatalCase {
  const char* fixture;  // null: no library
  bool atSwap;          // the fault comes with a rebuilt library, not at start-up
  const char* text;
};

// Each row pairs a broken fixture with the message it must cause. Three rows come at a swap, where
// a good library was bound before and its hooks must be gone again by the shut-down.
const FatalCase fatal_cases[] = {
    {nullptr, false, "can't load gameobj.dll"},
    {"fixture_no_vtables", false, "invalid gameobj.dll"},
    {"fixture_no_hook", false, "no \"update_spells_ui\" function in gameobj.dll"},
    {"fixture_two_no_hooks", false, "no \"toggle_monster_spawn\" function in gameobj.dll"},
    {"fixture_no_link_gui", false, "no \"link_gui\" function in gameobj.dll"},
    {"fixture_56_classes", false, "gameobj classes changed, need restart"},
    {"fixture_58_classes", false, "gameobj classes changed, need restart"},
    {"fixture_56_classes", true, "gameobj classes changed, need restart"},
    {"fixture_58_classes", true, "gameobj classes changed, need restart"},
    {"fixture_no_hook", true, "no \"update_spells_ui\" function in gameobj.dll"},
};

// The orderly shut-down that fatal runs: it must find no hook of a plug-in
// that was not bound completely.
void report_bound_hooks() {
  // Becomes true if even one hook is set. It writes to stderr because that is the stream a death
  // test matches.
  bool any = false;
#define ANY_HOOK(name, result, params) any = any || gameobj_hooks.name;
  GAMEOBJ_HOOKS(ANY_HOOK)
#undef ANY_HOOK
  fputs(any ? "shut-down sees hooks\n" : "shut-down sees no hooks\n", stderr);
}

// Death tests run their statement in a child process, so neither the loaded library nor the exit
// reaches the test itself. Files are another matter: what the child does in the folder stays.
class GameobjDllDeathTest : public GameobjDllTest {
 protected:
  void SetUp() override {
    GameobjDllTest::SetUp();
    // Set in the parent, so that every child starts with it.
    app_hooks.shut_down_app = report_bound_hooks;
  }
  void TearDown() override {
    app_hooks.shut_down_app = nullptr;
    GameobjDllTest::TearDown();
  }
  // Both texts must appear: the reason for the fault and proof that the shut-down found the hook
  // table empty.
  static testing::Matcher<const std::string&> fatalText(const char* text) {
    return testing::AllOf(HasSubstr(text), HasSubstr("shut-down sees no hooks"));
  }
};

TEST_F(GameobjDllDeathTest, BrokenPlugInsEndTheProgramWithCode100) {
  for (const FatalCase& c : fatal_cases) {
    SCOPED_TRACE(std::string(c.fixture ? c.fixture : "(none)") + (c.atSwap ? " at a swap" : " at start-up"));
    // All cases share one folder, so the previous library is removed; the case without a fixture
    // depends on finding none.
    std::filesystem::remove(bin + "gameobj.dll");
    if (c.atSwap) {
      install("fixture_v1");
      // The good library starts first and the broken one is put beside it only then, so the fault
      // arises in reload_gameobj_dll and not in start().
      EXPECT_EXIT(
          {
            start();
            install(c.fixture, "gameobj_new.dll");
            reload_gameobj_dll();
          },
          testing::ExitedWithCode(100), fatalText(c.text));
    } else {
      if (c.fixture) install(c.fixture);
      EXPECT_EXIT(start(), testing::ExitedWithCode(100), fatalText(c.text));
    }
  }
}

TEST_F(GameobjDllDeathTest, AListedObjectOfNoKnownClassEndsTheSwap) {
  for (bool entryZero : {true, false}) {
    SCOPED_TRACE(entryZero ? "the class of entry 0" : "a class the plug-in does not have");
    // Installed anew for each round, since the child of the previous round may have renamed the
    // files.
    install("fixture_v1");
    install("fixture_v2", "gameobj_new.dll");
    EXPECT_EXIT(
        {
          start();
          GameObj_list.push(entryZero ? newFixtureObject(0) : new HostOnlyObject());
          reload_gameobj_dll();
        },
        testing::ExitedWithCode(100), fatalText("cannot find object vtable"));
  }
}

TEST_F(GameobjDllDeathTest, ASourceFolderTooLongForItsBufferIsAnAssertion) {
  install("fixture_v1");
  // 3 + 260 + 1 = 264 characters. In the second check the folder is short but the name has 255,
  // which makes 267 with the 12 of "../compiler/".
  const std::string folder = "../" + std::string(260, 'f') + "/";
  EXPECT_EXIT(init_gameobj_dll(folder.c_str(), "main.ls"), testing::ExitedWithCode(100),
              HasSubstr("utils(50): failed ASSERT(l<BS)"));
  EXPECT_EXIT(init_gameobj_dll("../compiler/", std::string(255, 'm').c_str()), testing::ExitedWithCode(100),
              HasSubstr("utils(50): failed ASSERT(l<BS)"));
}

}  // namespace
