#pragma once
// A VM with the host's handlers for one test, and short ways to run script
// text in it and see how it ended.
#include <gtest/gtest.h>

#include <string>

#include "scripting/sqbind.h"

// How run() and show() report the two reader failures.
inline constexpr char HOST_TYPE_ERROR[] = "host: sq_get*() failed (type error)";
inline constexpr char HOST_INSTANCE_ERROR[] = "host: getInst: invalid argument type";

class ScriptTest : public testing::Test {
 protected:
  HSQUIRRELVM vm = nullptr;

  void SetUp() override {
    vm = sqbind::open_vm(1024);
    ASSERT_NE(vm, nullptr);
  }
  void TearDown() override { sqbind::close_vm(vm); }

  // The VM's last error as text.
  std::string lastError() {
    sqbind::StackRestore keep(vm);
    sq_getlasterror(vm);
    const SQChar* s;
    if (SQ_SUCCEEDED(sq_getstring(vm, -1, &s))) return s;
    return "(not a string)";
  }

  // Runs code at top level with the root table as this: "" when it ran,
  // else "compile: ...", "script: <the VM's error>" or "host: <SquirrelError text>".
  // The stack is left as it was.
  std::string run(const std::string& code, const char* source = "test") {
    sqbind::StackRestore keep(vm);
    if (!sqbind::compile_buffer(vm, code.data(), (int)code.size(), source)) return "compile: " + lastError();
    sq_pushroottable(vm);
    try {
      if (SQ_FAILED(sq_call(vm, 1, SQFalse, SQTrue))) return "script: " + lastError();
    } catch (const sqbind::SquirrelError& e) {
      return std::string("host: ") + e.desc;
    }
    return "";
  }

  // run() with standard output captured into *output.
  std::string runQuiet(const std::string& code, std::string* output = nullptr) {
    testing::internal::CaptureStdout();
    std::string result = run(code);
    std::string text = testing::internal::GetCapturedStdout();
    if (output) *output = text;
    return result;
  }

  // The value of an expression (null, with a test failure, when it fails).
  sqbind::SqObject eval(const std::string& expr) {
    sqbind::StackRestore keep(vm);
    std::string code = "return (" + expr + ");";
    if (!sqbind::compile_buffer(vm, code.data(), (int)code.size(), "eval")) {
      ADD_FAILURE() << "does not compile: " << expr;
      return sqbind::SqObject();
    }
    sq_pushroottable(vm);
    if (SQ_FAILED(sq_call(vm, 1, SQTrue, SQTrue))) {
      ADD_FAILURE() << expr << ": " << lastError();
      return sqbind::SqObject();
    }
    return sqbind::SqObject(vm, -1);
  }

  // What an expression gives, as "int 2", "float 2.5", "string abc", "bool true",
  // "null", "instance", ..., or how it failed (as run() reports it).
  std::string show(const std::string& expr) {
    std::string failure = run("::shown_value <- (" + expr + ");");
    if (!failure.empty()) return failure;
    sqbind::SqObject root;
    {
      sqbind::StackRestore keep(vm);
      sq_pushroottable(vm);
      root = sqbind::SqObject(vm, -1);
    }
    sqbind::SqObject v = sqbind::getSlot<sqbind::SqObject>(vm, root, "shown_value");
    char text[256];
    switch (sq_type(v.obj)) {
      case OT_NULL: return "null";
      case OT_INTEGER: snprintf(text, sizeof text, "int %d", v.toInt()); return text;
      case OT_FLOAT: snprintf(text, sizeof text, "float %.9g", (double)v.toFloat()); return text;
      case OT_BOOL: return sq_objtobool(&v.obj) ? "bool true" : "bool false";
      case OT_STRING: return std::string("string ") + sq_objtostring(&v.obj);
      case OT_INSTANCE: return "instance";
      default: return "other";
    }
  }

  float evalFloat(const std::string& expr) {
    sqbind::SqObject v = eval(expr);
    EXPECT_TRUE(v.isNumeric()) << expr;
    return v.toFloat();
  }

  // The value of a vec4f instance.
  vec4f evalVec(const std::string& expr) {
    sqbind::SqObject v = eval(expr);
    sqbind::StackRestore keep(vm);
    v.push(vm);
    return sqbind::read_vec4f(vm, -1);
  }
};

inline bool same(vec4f a, vec4f b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

inline std::ostream& operator<<(std::ostream& os, vec4f v) {
  return os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
