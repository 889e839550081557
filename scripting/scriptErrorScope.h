#pragma once
// The boundary between the host and one of its script VMs: whatever the body
// does, the VM's stack is back where it was afterwards, and a failure of the
// script layer becomes the on-screen error message under a heading.
#include <optional>

#include "foundation/errorMessage.h"
#include "foundation/utils.h"
#include "scripting/sqVMReload.h"
#include "scripting/sqbind.h"

// heading: a format with one %s, the error's text.
template <class Body>
void script_error_scope(const SqReloadableVM& owner, const char* heading, Body&& body) {
  std::optional<sqbind::StackRestore> keep;
  if (owner.vm) keep.emplace(owner.vm);
  try {
    body();
  } catch (const sqbind::SquirrelError& e) {
    TempString<1024> text;
    text.printf(heading, e.desc);
    set_error_message(text);
  }
}
