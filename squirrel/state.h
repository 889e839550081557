// State shared by a VM and its threads: the string table, the object chain,
// the registry and const tables, the default delegates and the host handlers.
#pragma once

#include "class.h"
#include "object.h"
#include "strtable.h"

#include <vector>

struct SQSharedState {
  SQInstancePool _instancePool;  // first, so it goes last
  SQStringTable _strings;
  SQRefCounted* _chain = nullptr;  // every live non-string object
  SQObjectPtr _registry;
  SQObjectPtr _consts;
  SQObjectPtr _metaNames[MT_LAST];
  SQObjectPtr _constructorName;
  SQObjectPtr _tableDelegate, _arrayDelegate, _stringDelegate, _numberDelegate, _closureDelegate, _classDelegate,
      _instanceDelegate, _weakrefDelegate, _generatorDelegate, _threadDelegate;
  SQObjectPtr _resumer;  // the script that resumes a generator for sq_resume, compiled on first use
  SQCOMPILERERROR _compilerErrorHandler = nullptr;
  SQPRINTFUNCTION _printFunc = nullptr;
  SQPRINTFUNCTION _errorFunc = nullptr;
  bool _notifyAllExceptions = false;
  std::vector<SQChar> _scratch;
  SQInteger _threadNesting = 0;  // threads running inside threads, each on the C stack
  uint32_t _randState = 1;       // the math library's rand(), per VM so VMs do not disturb each other
  SQUserPointer _foreignPtr = nullptr;
  SQRELEASEHOOK _releaseHook = nullptr;

  SQSharedState();
  void Init();
  int MetaMethodIndex(const SQString* s) const {
    for (int i = 0; i < MT_LAST; ++i)
      if (_metaNames[i]._unVal.pString == s) return i;
    return -1;
  }
  SQObjectPtr Str(const SQChar* s, SQInteger len = -1) { return sq_strobj(this, s, len); }
  // Frees every object still alive (cycles included), running release hooks first.
  void FreeAll();
};
