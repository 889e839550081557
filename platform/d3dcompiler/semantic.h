// HLSL semantics as the compiler reads them: a name and a trailing index
// ("TEXCOORD3" -> TEXCOORD, 3), compared ignoring case.
#pragma once
#include <string>

namespace d3dc {

struct Semantic {
  std::string name;  // upper case, without the index
  int index = 0;
};

// False when the text is empty or its index has more than two digits.
bool split_semantic(const char* text, Semantic* out);

// The D3DDECLUSAGE of a vertex-input semantic name, or -1.
int vertex_input_usage(const std::string& name);

}  // namespace d3dc
