/*
 * Sets up the state that a VM's threads share and tears it down again. Init fills in the names and
 * tables, and FreeAll later empties the object chain, even where objects refer to each other in
 * cycles.
 */
#include "state.h"

#include "table.h"

// The order must follow the MT_ constants: Init stores entry i in _metaNames[i], and
// MetaMethodIndex returns that i.
static const SQChar* const kMetaNames[MT_LAST] = {
    "_add",   "_sub", "_mul",  "_div",    "_unm",     "_modulo",  "_set",      "_get",       "_typeof",
    "_nexti", "_cmp", "_call", "_cloned", "_newslot", "_delslot", "_tostring", "_newmember", "_inherited"};

SQSharedState::SQSharedState() : _strings(this) {}

void SQSharedState::Init() {
  for (int i = 0; i < MT_LAST; ++i) _metaNames[i] = Str(kMetaNames[i]);
  _constructorName = Str("constructor");
  _registry = SQObjectPtr(OT_TABLE, SQTable::Create(this));
  _consts = SQObjectPtr(OT_TABLE, SQTable::Create(this));
}

void SQSharedState::FreeAll() {
  // Hold every object so nothing is freed while references are being dropped.
  std::vector<SQRefCounted*> all;
  for (SQRefCounted* r = _chain; r; r = r->_chainNext) all.push_back(r);
  for (SQRefCounted* r : all) ++r->_uiRef;
  // All hooks run before the first Finalize, so a hook does not meet objects that this teardown
  // has already finalized.
  for (SQRefCounted* r : all)
    if (r->GetType() == OT_INSTANCE) static_cast<SQInstance*>(r)->RunHook();
  for (SQRefCounted* r : all) r->Finalize();
  for (SQObjectPtr& m : _metaNames) m.Null();
  _constructorName.Null();
  _registry.Null();
  _consts.Null();
  _tableDelegate.Null();
  _arrayDelegate.Null();
  _stringDelegate.Null();
  _numberDelegate.Null();
  _closureDelegate.Null();
  _classDelegate.Null();
  _instanceDelegate.Null();
  _weakrefDelegate.Null();
  _generatorDelegate.Null();
  _threadDelegate.Null();
  _resumer.Null();
  for (SQRefCounted* r : all) {
    if (--r->_uiRef == 0) sq_destroy_refcounted(r);
  }
  // Whatever the host still counts is freed regardless: the VM is gone.
  while (_chain) {
    SQRefCounted* r = _chain;
    r->Finalize();
    r->_uiRef = 0;
    sq_destroy_refcounted(r);
  }
}
