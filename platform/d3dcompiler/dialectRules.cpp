/*
 * Walks glslang's syntax tree once and gathers each breach of the dialect as a Finding. Symbols
 * are tested for missing registers and for the semantics of inputs and outputs, struct member
 * accesses for reads of the position. Findings reach Diagnostics only after the walk, since a
 * later sighting may still supply a line number that the first one lacked.
 */
#include "platform/d3dcompiler/dialectRules.h"
#include "platform/d3dcompiler/semantic.h"
#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>
#include <string>
#include <vector>

namespace d3dc {
namespace {

struct Finding {
  std::string where;
  int line;
  std::string message;
};

// A qualifier without a semantic has a null name, so that is tested before splitting.
bool is_sv_position(const glslang::TQualifier& q) {
  Semantic s;
  return q.semanticName && split_semantic(q.semanticName, &s) && s.name == "SV_POSITION";
}

class RuleVisitor : public glslang::TIntermTraverser {
 public:
  RuleVisitor(bool pixel, const char* sourceName, const std::string& wrapper)
      : pixel(pixel), sourceName(sourceName), wrapper(wrapper) {}

  // Each finding once, at the first place that has a line number.
  std::vector<Finding> findings;

  bool visitAggregate(glslang::TVisit visit, glslang::TIntermAggregate* node) override {
    // Set afresh at each function node before its body is visited, so the flag fits the accesses
    // and symbols below it.
    if (node->getOp() == glslang::EOpFunction && visit == glslang::EvPreVisit)
      inWrapper = wrapper == node->getName().c_str();
    return true;
  }

  // A pixel shader may take the position output of its vertex shader (a
  // struct shared by both stages) as long as it never reads it: GL's
  // fragment position is not D3D9's. The entry-point wrapper glslang adds
  // copies every input, so only the shader's own functions count.
  bool visitBinary(glslang::TVisit, glslang::TIntermBinary* node) override {
    // In an access such as input.pos the left operand has the struct type and the right one is the
    // constant member index. The semantic sits on that member, so visitSymbol, seeing only the
    // whole struct, would miss it.
    if (!pixel || inWrapper || node->getOp() != glslang::EOpIndexDirectStruct) return true;
    const glslang::TTypeList* members = node->getLeft()->getType().getStruct();
    const glslang::TIntermConstantUnion* index = node->getRight()->getAsConstantUnion();
    if (members && index) {
      const int k = index->getConstArray()[0].getIConst();
      if (k >= 0 && k < (int)members->size() && is_sv_position((*members)[k].type->getQualifier()))
        addPositionInput(node->getLoc());
    }
    return true;
  }

  void visitSymbol(glslang::TIntermSymbol* symbol) override {
    const glslang::TType& type = symbol->getType();
    const glslang::TQualifier& q = type.getQualifier();
    const glslang::TSourceLoc& loc = symbol->getLoc();
    // Constants declared outside any cbuffer are gathered by glslang into one block named $Global,
    // so the members are checked one by one. A register(cN) shows up as the member's layout
    // offset.
    if (q.storage == glslang::EvqUniform && type.getBasicType() == glslang::EbtBlock &&
        type.getTypeName() == "$Global") {
      for (const glslang::TTypeLoc& member : *type.getStruct())
        if (!member.type->getQualifier().hasOffset())
          add(member.loc, "constant '" + std::string(member.type->getFieldName().c_str()) +
                              "' has no register(cN); every constant needs an explicit register");
      return;
    }
    if (q.storage == glslang::EvqUniform && type.getBasicType() == glslang::EbtSampler && !q.hasBinding()) {
      add(loc, "sampler '" + std::string(symbol->getName().c_str()) +
                   "' has no register(sN); every sampler needs an explicit register");
      return;
    }
    if (!q.semanticName) return;
    if (pixel && !inWrapper && q.storage == glslang::EvqIn && is_sv_position(q)) addPositionInput(loc);
    Semantic s;
    if (!split_semantic(q.semanticName, &s)) return;
    // The Varying kinds are variables of the stage itself, the plain ones function parameters.
    // Both can carry a semantic, and add() folds the repeated message into one finding.
    const bool output = q.storage == glslang::EvqVaryingOut || q.storage == glslang::EvqOut;
    const bool input = q.storage == glslang::EvqVaryingIn || q.storage == glslang::EvqIn;
    // Which semantics are wrong depends on stage and direction: COLOR is refused only as a pixel
    // output, where COLOR1 leads to the advice SV_Target1.
    if (!pixel && output && s.name == "POSITION")
      add(loc, "vertex position output uses POSITION; write SV_Position");
    else if (pixel && output && s.name == "COLOR")
      add(loc, "pixel output uses " + std::string(q.semanticName) + "; write SV_Target" + std::to_string(s.index));
    else if (pixel && input && (s.name == "VPOS" || s.name == "VFACE"))
      add(loc, "pixel input " + s.name + " is not supported; pass the screen position in constants");
  }

 private:
  void addPositionInput(const glslang::TSourceLoc& loc) {
    add(loc, "pixel input SV_Position is not supported; pass the screen position in constants");
  }

  // The message text alone is the key, so a sampler used in ten places is reported once. The file
  // name comes from the location when it has one, which keeps findings in included files apart
  // from the main source.
  void add(const glslang::TSourceLoc& loc, const std::string& message) {
    std::string where = loc.name ? loc.name->c_str() : sourceName;
    for (Finding& f : findings)
      if (f.message == message) {
        if (f.line <= 0 && loc.line > 0) f = {where, loc.line, message};
        return;
      }
    findings.push_back({where, loc.line, message});
  }

  bool pixel;
  // Not copied, so the caller's string must outlive the visitor.
  const char* sourceName;
  std::string wrapper;  // the mangled name of the function glslang wraps the entry point in
  bool inWrapper = false;
};

}  // namespace

void check_dialect_rules(glslang::TIntermediate& ir, bool pixel, const char* sourceName, Diagnostics* diag) {
  RuleVisitor visitor(pixel, sourceName, ir.getEntryPointMangledName());
  // A tree without a root yields no findings and so no warnings.
  if (ir.getTreeRoot()) ir.getTreeRoot()->traverse(&visitor);
  for (const Finding& f : visitor.findings) diag->warning(f.where, f.line, f.message);
}

}  // namespace d3dc
