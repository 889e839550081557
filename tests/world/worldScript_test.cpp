/*
 * Drives the world script through start-up, generation, events, reload and close, and checks what
 * survives when a step fails. A test typically writes gen/main.nut, starts the VM, triggers an
 * entry point and then reads the heights in hmap, the recorded hook calls or the current error
 * message. Reloads depend on changed files, so edits are written with a later stamp than the 1000
 * used by start(). The last test ends child processes while the VM is still open.
 */
#include "world/worldScript.h"

#include <cstring>

#include "foundation/rnd.h"
#include "tests/world/worldVmTest.h"

using namespace HeightmapData;

namespace {

// A script that marks its world with the height its generate_world gives it.
std::string marking(const char* gameHeight, const char* extra = "") {
  // gameHeight is pasted in as script text, so it may be a number, a constant or a call evaluated
  // when the world is built. World names other than "game" get 1.0, and extra runs at top level
  // after the function is defined.
  return std::string(
             "function generate_world(name) {\n"
             "  apply_height_mask(HmapMask(name == \"game\" ? ") +
         gameHeight + " : 1.0), null);\n}\n" + extra;
}

bool flat_default_world() {
  for (int i = 0; i < HMAP_CELLS; i++)
    if (hmap[i] != 0.0f || surface[i].color != 0xFF808080u || surface[i].flags != (unsigned)GT_ROCK) return false;
  return true;
}

int count_of(const char* call) {
  int n = 0;
  for (const std::string& c : hook_calls) n += c == call;
  return n;
}

class WorldScriptTest : public WorldVmTest {
 protected:
  // reload_world_script with its output (the new world's log) captured.
  static void reload() {
    // Google Test allows one stdout capture at a time, so reload(), start(), generate() and run()
    // must not be called inside another capture.
    testing::internal::CaptureStdout();
    reload_world_script("game");
    testing::internal::GetCapturedStdout();
  }

  // A value held only by the handle: an array whose release frees a nest of others.
  static sqbind::SqObject takeNestedValue() {
    run("::nested <- [{a = {}, b = [[1], [2]]}, [\"text\", {}]];");
    sqbind::StackRestore keep(vm());
    sq_pushroottable(vm());
    sq_pushstring(vm(), "nested", -1);
    // SQTrue pushes the deleted value, so the handle can take it from the stack. The root table no
    // longer refers to it, and StackRestore then drops the stack's own reference.
    sq_deleteslot(vm(), -2, SQTrue);
    return sqbind::SqObject(vm(), -1);
  }
};

// ---- generation ------------------------------------------------------------

struct GenerationCase {
  const char* script;
  const char* message;  // "" when the generation succeeds
};

class GenerationSequence : public WorldScriptTest, public testing::WithParamInterface<GenerationCase> {};

TEST_P(GenerationSequence, FinishesTheWorldAroundTheScriptWhateverItDoes) {
  start(GetParam().script);
  // Drops the bind_gameobj call of the start-up, leaving generation's calls alone in the list.
  hook_calls.clear();
  water[3][4].depth = 9.0f;  // left over from an earlier world
  game_rnd_seed = 777;
  std::string out = generate("game");

  EXPECT_EQ(message(), GetParam().message);
  const std::vector<std::string> expected = {"splash Generating new world...",
                                             "remove_all_gameobj",
                                             "before_world_gen",
                                             "reset_common_fx",
                                             "mark_land_dirty",
                                             "after_world_gen"};
  // The full list is compared, so a missing, extra or reordered hook fails the test, even where
  // the script threw or had no generate_world.
  EXPECT_EQ(hook_calls, expected);
  EXPECT_NE(out.find("game_rnd_seed=777;"), std::string::npos);
  EXPECT_NE(out.find("generated world in "), std::string::npos);
  // The limit is 1 and not 0 because the first case's script applies a water mask of 0.5.
  EXPECT_LT(water[3][4].depth, 1.0f) << "the world was not emptied first";
  // The copies must match in the failing cases as well, so a script error may not skip the step
  // that brings them in line.
  EXPECT_EQ(memcmp(target_hmap, hmap, sizeof(hmap)), 0);
  EXPECT_EQ(memcmp(tmpw, water, sizeof(water)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, GenerationSequence,
    testing::Values(GenerationCase{"function generate_world(name) { apply_water_mask(HmapMask(0.5), null); }", ""},
                    GenerationCase{"function generate_world(name) { throw \"broken\"; }",
                                   "Error in world gen script:\nSqFunc<> call failed"},
                    GenerationCase{"function something_else() {}",
                                   "Error in world gen script:\nNo 'generate_world' function in script"}));

TEST_F(WorldScriptTest, SyntaxErrorAtStartUpShowsTheCompilerTextAndLeavesTheFlatWorld) {
  start("function generate_world(name) { local = ; }");
  // Searching backwards from position 0 can match at the start alone, which makes this a prefix
  // test.
  EXPECT_EQ(message().rfind("Error in world gen script:\n", 0), 0u);
  EXPECT_GT(message().size(), strlen("Error in world gen script:\n"));
  EXPECT_NE(startOutput.find(message().substr(strlen("Error in world gen script:\n"))), std::string::npos)
      << "the message should carry the compiler's own text";

  // The file that failed to compile left no generate_world, so generation replaces the compiler's
  // message with its own and the world stays as reset.
  generate("main_menu");
  EXPECT_TRUE(flat_default_world());
  EXPECT_EQ(message(), "Error in world gen script:\nNo 'generate_world' function in script");

  // Fixing the file makes the next reload build a "game" world.
  write("gen/main.nut", marking("2.0"), 2000);
  reload();
  EXPECT_EQ(message(), "");
  EXPECT_EQ(hmap[12345], 2.0f);
}

TEST_F(WorldScriptTest, MissingMainScriptIsShownAndGenerationStillFinishes) {
  testing::internal::CaptureStdout();
  // Called directly because start() would write the missing file.
  init_world_gen_script();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(message(), "Error in world gen script:\nunknown error");
  generate("game");
  EXPECT_TRUE(flat_default_world());
  EXPECT_EQ(count_of("after_world_gen"), 1);
}

TEST_F(WorldScriptTest, ScriptErrorKeepsTheCellsDoneBeforeIt) {
  // The incomplete gen_crater call fails while its arguments are read, after the mask has already
  // set the heights to 3.
  start("function generate_world(name) { apply_height_mask(HmapMask(3.0), null); gen_crater(0, 0); }");
  generate("game");
  EXPECT_EQ(message(), "Error in world gen script:\nsq_get*() failed (type error)");
  EXPECT_EQ(hmap[777], 3.0f);
  EXPECT_EQ(target_hmap[777], 3.0f);
}

// ---- entry points for the plug-in --------------------------------------------

std::vector<std::string> script_notes;
void note(const char* text) { script_notes.push_back(text); }

TEST_F(WorldScriptTest, EventsAndUpdatesReachTheScript) {
  start(marking("2.0",
                "function process_event(e) { note(typeof e == \"string\" ? \"string \" + e : typeof e); }\n"
                "function update_script(dt) { note(\"update \" + dt); }\n"));
  // The script functions look up note when they run, so it can be bound after the file that
  // mentions it was loaded.
  sqbind::bind_function(vm(), &note, "note");
  script_notes.clear();
  world_script_str_event("spell cast");
  // Declared outside the block so that it still holds the table once StackRestore has dropped the
  // stack slot.
  sqbind::SqObject table;
  {
    sqbind::StackRestore keep(vm());
    sq_newtable(vm());
    table = sqbind::SqObject(vm(), -1);
  }
  world_script_event(table);
  update_world_script(0.5f);
  const std::vector<std::string> expected = {"string spell cast", "table", "update 0.5"};
  EXPECT_EQ(script_notes, expected);
  EXPECT_EQ(message(), "");
}

TEST_F(WorldScriptTest, MissingProcessEventIsAnErrorPerEventAndMissingUpdateIsSilent) {
  start(marking("2.0"));
  update_world_script(0.05f);
  EXPECT_EQ(message(), "");
  world_script_str_event("hello");
  EXPECT_EQ(message(), "Error in world script:\nNo 'process_event' function in script");
  // Cleared so that the second event has to raise the message again.
  set_error_message(nullptr);
  world_script_event(sqbind::SqObject());
  EXPECT_EQ(message(), "Error in world script:\nNo 'process_event' function in script");
}

TEST_F(WorldScriptTest, ScriptErrorsOfEventsAndUpdatesAreShown) {
  start("function process_event(e) { throw \"bad event\"; }\nfunction update_script(dt) { local a = [][3]; }\n");
  testing::internal::CaptureStdout();
  world_script_str_event("x");
  EXPECT_EQ(message(), "Error in world script:\nSqFunc<> call failed");
  set_error_message(nullptr);
  update_world_script(0.05f);
  EXPECT_EQ(message(), "Error in world script:\nSqFunc<> call failed");
  testing::internal::GetCapturedStdout();
}

TEST_F(WorldScriptTest, CallBoolFuncGivesTheDefaultWhenNullOrFailing) {
  start("function yes() { return true; }\nfunction broken() { throw 1; }\n");
  sqbind::SqFunc<bool> none;
  EXPECT_TRUE(call_bool_func(none, true));
  EXPECT_FALSE(call_bool_func(none, false));
  sqbind::SqFunc<bool> yes(vm(), "yes");
  // The default is the opposite of the script's answer, so true must have come from the call.
  EXPECT_TRUE(call_bool_func(yes, false));
  EXPECT_EQ(message(), "");
  sqbind::SqFunc<bool> broken(vm(), "broken");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(call_bool_func(broken, true));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(message(), "Error in world script:\nSqFunc<> call failed");
}

// ---- plug-in swap --------------------------------------------------------------

HSQUIRRELVM bound_vm;
void failing_bind(HSQUIRRELVM vm) {
  // Noted before the throw, so the test can tell which VM was handed over.
  bound_vm = vm;
  throw sqbind::SquirrelError("plug-in binding failed");
}

TEST_F(WorldScriptTest, PluginBindingsRunAtStartAndAfterASwapAndTheirErrorsAreShown) {
  start(marking("2.0"));
  EXPECT_EQ(count_of("bind_gameobj"), 1);
  world_hooks.bind_gameobj = &failing_bind;
  rebind_gameobj_classes();
  EXPECT_EQ(bound_vm, vm());
  EXPECT_EQ(message(), "Error in world gen script:\nplug-in binding failed");
}

TEST_F(WorldScriptTest, FailingPluginBindingAtStartStillRegistersTheRest) {
  world_hooks.bind_gameobj = &failing_bind;
  start(marking("2.0"));
  EXPECT_EQ(message(), "Error in world gen script:\nplug-in binding failed");
  set_error_message(nullptr);
  // A height of 2 needs both the script's generate_world and the mask functions, so the failed
  // binding stopped neither.
  generate("game");
  EXPECT_EQ(message(), "");
  EXPECT_EQ(hmap[0], 2.0f);
}

// ---- reload ----------------------------------------------------------------------

TEST_F(WorldScriptTest, ReloadDoesNothingWhileNoFileChanged) {
  start(marking("2.0"));
  hook_calls.clear();
  reload_world_script("game");
  EXPECT_TRUE(hook_calls.empty());
}

TEST_F(WorldScriptTest, EditedIncludedFileReloadsAndBuildsAGameWorld) {
  write("gen/lib.nut", "function game_height() { return 2.0; }", 1000);
  start("include(\"gen/lib.nut\");\n" + marking("game_height()"));
  // A successful reload has to clear this.
  set_error_message("an old message");
  // Main keeps its old text and stamp, so the change has to be noticed through the included file.
  write("gen/lib.nut", "function game_height() { return 5.0; }", 2000);
  reload();
  EXPECT_EQ(message(), "");
  EXPECT_EQ(hmap[100], 5.0f);
}

TEST_F(WorldScriptTest, ReloadBuildsTheWorldItIsGiven) {
  start(marking("2.0"));
  write("gen/main.nut", marking("3.0"), 2000);
  testing::internal::CaptureStdout();
  reload_world_script("main_menu");
  testing::internal::GetCapturedStdout();
  // The new script gives 1.0 to names other than "game"; a 3 here would mean the name was not
  // passed on.
  EXPECT_EQ(hmap[100], 1.0f) << "the main-menu world, not a game world";
}

TEST_F(WorldScriptTest, MainSavedWithALibraryItNewlyNeedsBuildsTheNewWorldAtOnce) {
  write("gen/lib.nut", "", 1000);
  start("include(\"gen/lib.nut\");\n" + marking("2.0"));
  write("gen/lib.nut", "function game_height() { return 6.0; }", 2000);
  // Main calls game_height() at top level, so the changed library has to run before it. With the
  // old, empty library that call would fail and h would not be set.
  write("gen/main.nut", "include(\"gen/lib.nut\");\n::h <- game_height();\n" + marking("h"), 2000);
  reload();
  EXPECT_EQ(message(), "");
  EXPECT_EQ(hmap[100], 6.0f);
}

TEST_F(WorldScriptTest, FailingReloadKeepsTheOldFunctionsAndIsNotRetriedUntilTheFileChanges) {
  start(marking("2.0"));
  // The new generate_world lands in the root table before the file fails.
  write("gen/main.nut", marking("7.0", "throw \"broken reload\";"), 2000);
  reload();
  EXPECT_EQ(message(), "Error in world gen script:\nbroken reload");
  EXPECT_EQ(hmap[100], 2.0f) << "the world is built by the last good run's function";
  // start() builds no world, so this one call comes from the failed reload, which still generated.
  EXPECT_EQ(count_of("after_world_gen"), 1);

  reload_world_script("game");
  EXPECT_EQ(count_of("after_world_gen"), 1) << "an unchanged broken file is not run again";

  write("gen/main.nut", marking("4.0"), 3000);
  reload();
  EXPECT_EQ(message(), "");
  EXPECT_EQ(hmap[100], 4.0f);
}

TEST_F(WorldScriptTest, ConstantsSurviveAReload) {
  start(marking("HMAP_SIZE"));
  // The constant is resolved when the new text compiles, so it must still be known to the VM then.
  // Its value 8 becomes the height.
  write("gen/main.nut", marking("HMAP_SIZE_SHIFT"), 2000);
  reload();
  EXPECT_EQ(message(), "");
  EXPECT_EQ(hmap[0], 8.0f);
}

TEST_F(WorldScriptTest, CloseReleasesTheFunctions) {
  start(marking("2.0"));
  close_world_script();
  EXPECT_EQ(get_world_script_vm(), nullptr);
  // Without a VM, generation reports the function as missing instead of calling a stale handle.
  // TearDown later closes the VM a second time.
  generate("game");
  EXPECT_EQ(message(), "Error in world gen script:\nNo 'generate_world' function in script");
  reload_world_script("game");  // nothing to reload on a closed VM
}

}  // namespace

// ---- process exit ----------------------------------------------------------------

sqbind::SqObject held_from_before_start;

// The program can end with the VM still open (a fatal error, or a program that
// never shuts the game down): the VM, its static handles and the values they
// hold then go in whatever order the exit destroys them, some handles before
// the VM's owner and some after it.
TEST_F(WorldScriptTest, ExitWithTheVmOpenEndsWithoutACrash) {
  // This style starts the test program afresh for a death statement, so open_world runs in the
  // child process and not in the parent.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  const auto open_world = [this] {
    start(marking("2.0"));
    generate("game");
    held_from_before_start = takeNestedValue();
    // A function-local static is built when control first reaches it, here after the VM has
    // opened. Statics are destroyed in reverse order of construction, so this handle goes before
    // the namespace-level one, which was built earlier.
    static sqbind::SqObject held_from_after_start;
    held_from_after_start = takeNestedValue();
  };
  // exit() runs the static destructors without unwinding the test, so TearDown does not close the
  // VM first. A crash on the way would end the child with a signal instead of code 0.
  EXPECT_EXIT(
      {
        open_world();
        exit(0);
      },
      testing::ExitedWithCode(0), "");
  // The fatal path must end with code 100, and its text must appear on stderr.
  EXPECT_EXIT(
      {
        open_world();
        fatal("stopped with the world open");
      },
      testing::ExitedWithCode(100), "stopped with the world open");
}
